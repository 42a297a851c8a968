// The page's alert, confirm and prompt boxes. Each box stops the page's script until it is
// answered, so whatever the click that asked for it changed on the page (the menu it closed, a
// pressed button's look) would stay drawn behind the box, and over it where they overlap, until
// then. These open the box only once the page has drawn that change: two animation frames later,
// when the frame after the change has been painted. A hidden page draws nothing and gets no frames,
// so there the box opens at once.

function afterNextPaint(): Promise<void> {
  if (document.visibilityState === "hidden") return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/** `window.alert`, once the page has drawn what led to it. */
export async function alertBox(message: string): Promise<void> {
  await afterNextPaint();
  window.alert(message);
}

/** `window.confirm`, once the page has drawn what led to it: true when the user agreed. */
export async function confirmBox(message: string): Promise<boolean> {
  await afterNextPaint();
  return window.confirm(message);
}

/** `window.prompt`, once the page has drawn what led to it: the text, or null when cancelled. */
export async function promptBox(message: string, defaultValue: string): Promise<string | null> {
  await afterNextPaint();
  return window.prompt(message, defaultValue);
}
