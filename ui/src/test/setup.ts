import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// Testing Library unmounts what a test rendered only by itself when the runner's globals are on;
// they are off here.
afterEach(cleanup);
