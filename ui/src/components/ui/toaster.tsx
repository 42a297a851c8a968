// The page's toast host. sonner's own style insertion is dropped at build time (see
// vite.config.ts); its shipped stylesheet is imported by styles/index.css instead.
import { Toaster as Sonner, toast } from "sonner";

export { toast };

export function Toaster() {
  return <Sonner theme="dark" position="bottom-right" richColors closeButton />;
}
