// The UI's version, taken from the UI package when the page is built; the program's configuration
// carries the same version.
import { version } from "../package.json";

export const APP_VERSION: string = version;
export const APP_WINDOW_TITLE = `Keltrin v${APP_VERSION}`;
