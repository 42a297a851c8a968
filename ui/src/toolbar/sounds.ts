// The two short clips the toolbar plays when the macro is armed and disarmed (ui/public).
export const ON_SOUND = "/ui-on-sound.mp3";
export const OFF_SOUND = "/ui-off-sound.mp3";

/** Plays one clip in a new audio element; a clip that cannot play is only logged. */
export function playSound(url: string): void {
  try {
    new Audio(url).play().catch((error: unknown) => console.error("Sound play error:", error));
  } catch (error) {
    console.error("Sound play error:", error);
  }
}
