// Runs before export-probe.js in keltrin-long-export-probe: the macro is named "Grüße" sixty times
// over, so its export's file name, 300 characters and ".json", is longer than a file system takes.
window.__exportProbeName = "Grüße".repeat(60);
