import { useEffect, useState } from "react";

export const MOBILE_BREAKPOINT = 768;

/** Whether the window is narrower than the breakpoint; false until first measured. */
export function useIsMobile(): boolean {
  const [isMobile, setIsMobile] = useState<boolean | undefined>(undefined);
  useEffect(() => {
    const query = window.matchMedia(`(max-width: ${MOBILE_BREAKPOINT - 1}px)`);
    const measure = () => setIsMobile(window.innerWidth < MOBILE_BREAKPOINT);
    query.addEventListener("change", measure);
    measure();
    return () => query.removeEventListener("change", measure);
  }, []);
  return !!isMobile;
}
