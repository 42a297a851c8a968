// Runs before the page's own scripts. Watches the page's alert, confirm and prompt boxes (what each
// asked, what it answered, and whether a menu was still on the page when it opened), then opens
// four of them the way a user does: "New Folder" and "Rename" from the sidebar's menus, "Delete"
// (a confirm), and "Save Actions" (an alert), the last when the pointer, over the button, moves one
// pixel to the right after the page has shown the button's tooltip. The test answers each box in the window and reads the steps and the report
// from the window title.
(() => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const boxes = [];
  for (const kind of ["alert", "confirm", "prompt"]) {
    const native = window[kind];
    window[kind] = (...args) => {
      const menus = document.querySelectorAll('[role="menu"]').length;
      const answer = native.apply(window, args);
      boxes.push(`${kind} ${JSON.stringify(args)} -> ${JSON.stringify(answer)}${menus ? ` under ${menus} menu` : ""}`);
      return answer;
    };
  }
  const { until, drawn } = window.__probe;
  const answered = (count) => until(() => boxes.length >= count);
  const openMenu = (button) => {
    button.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
    return until(() => document.querySelector('[role="menu"]'));
  };
  const choose = async (label) => {
    const item = await until(() => [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent === label));
    item.click();
  };
  const folderMore = () => until(() => document.querySelector('[data-folder-name="New Folder 2"] [title="More"]'));
  (async () => {
    await until(() => document.title === "Keltrin v0.0.20" && document.querySelector('[title="Add New"]'));
    // An empty editor, so that nothing but the menu is drawn where the menu opens.
    document.querySelector('[title="Clear Actions"]').click();
    await until(() => document.body.textContent.includes("No actions yet"));
    const addNew = document.querySelector('[title="Add New"]');
    const menu = await openMenu(addNew);
    // The menu is placed beside its button once it has been measured, and drawn there a frame later.
    await until(() => menu.getBoundingClientRect().left >= addNew.getBoundingClientRect().right);
    await drawn();
    const box = menu.getBoundingClientRect();
    await bridge.setTitle(`dialogs-probe | menu ${[box.left, box.top, box.width, box.height].map(Math.round).join(",")}`);
    await choose("New Folder");
    await answered(1);
    await openMenu(await folderMore());
    await choose("Rename");
    await answered(2);
    await openMenu(await folderMore());
    await choose("Delete");
    await answered(3);
    await until(() => !document.querySelector('[data-folder-name="New Folder 2"]'));

    const save = document.querySelector('[title="Save Actions"]');
    const at = save.getBoundingClientRect();
    const x = Math.round(at.left + at.width / 2);
    const y = Math.round(at.top + at.height / 2);
    const onMove = (event) => {
      if (event.clientX !== x + 1) return;
      save.removeEventListener("mousemove", onMove);
      save.click();
    };
    save.addEventListener("mousemove", onMove);
    await bridge.setTitle(`dialogs-probe | save ${x},${y}`);
    await until(() => [...document.querySelectorAll('[role="tooltip"]')].some((t) => t.textContent === "Save Actions"));
    await drawn();
    await bridge.setTitle("dialogs-probe | save tooltip shown");
    await answered(4);
    await bridge.setTitle(`dialogs-report | ${boxes.join(" | ")}`);
  })();
})();
