// Loaded ahead of every real-page probe's script: the waits the probes are written with.
window.__probe = {
  // Resolves with the first value `probe` gives that is not falsy, asking every 50 ms.
  until: (probe) =>
    new Promise((resolve) => {
      const check = () => {
        const found = probe();
        if (found) resolve(found);
        else setTimeout(check, 50);
      };
      check();
    }),
  // Resolves once two frames have been drawn: what the page changed before has reached the window.
  drawn: () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
};
