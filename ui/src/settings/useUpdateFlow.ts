// The update flow behind the settings view's update button: a check when the view is created, and
// on a click either the install of the offered update (download with progress, install, restart) or
// a fresh check. The status lives only as long as the view, so every visit checks afresh.
import { useCallback, useEffect, useRef, useState } from "react";

import { checkForUpdate, downloadAndInstall, restartApp } from "../shell";
import { DownloadProgress, formatUpdateError, type UpdateStatus } from "./update";

type Offered = Extract<UpdateStatus, { state: "available" }>;

/** While a check or a download runs, the button does nothing. */
const isBusy = (status: UpdateStatus) => status.state === "checking" || status.state === "downloading";

export function useUpdateFlow(): { status: UpdateStatus; busy: boolean; onClick: () => void } {
  const [status, setStatus] = useState<UpdateStatus>({ state: "idle" });
  // A download goes on after the view is left (and restarts the program when done); only the
  // status it would show is dropped.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const show = useCallback((next: UpdateStatus | ((current: UpdateStatus) => UpdateStatus)) => {
    if (mounted.current) setStatus(next);
  }, []);
  const fail = useCallback(
    (error: unknown) => {
      console.error("update failed:", error);
      show({ state: "error", error: formatUpdateError(error) });
    },
    [show],
  );

  const check = useCallback(async () => {
    show({ state: "checking" });
    try {
      const update = await checkForUpdate();
      show(update ? { state: "available", version: update.version, update } : { state: "uptodate" });
    } catch (error) {
      fail(error);
    }
  }, [show, fail]);

  const install = useCallback(
    async ({ version, update }: Offered) => {
      show({ state: "downloading", version, update, progress: 0 });
      const progress = new DownloadProgress();
      try {
        await downloadAndInstall(update, (message) => {
          const percent = progress.apply(message);
          if (percent !== undefined) show((current) => (current.state === "downloading" ? { ...current, progress: percent } : current));
        });
        await restartApp();
      } catch (error) {
        fail(error);
      }
    },
    [show, fail],
  );

  useEffect(() => {
    void check();
  }, [check]);

  const onClick = () => {
    if (status.state === "available") void install(status);
    else if (!isBusy(status)) void check();
  };
  return { status, busy: isBusy(status), onClick };
}
