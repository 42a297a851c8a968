import { memo } from "react";

import { actionText, type TextTone } from "./actions";

const TONES: Record<TextTone, string> = {
  coord: "text-green-400",
  time: "text-yellow-400",
  button: "text-purple-400",
  scroll: "text-fuchsia-400",
  key: "text-blue-400",
  comment: "italic text-muted-foreground",
  skip: "font-semibold text-cyan-400",
};

/** An action's row text with its coloured parts. */
export const ActionDisplay = memo(function ActionDisplay({ type, data }: { type: string; data?: unknown }) {
  return (
    <span className="truncate">
      {actionText({ type, data }).map((part, i) =>
        part.tone ? (
          <span key={i} className={TONES[part.tone]}>
            {part.text}
          </span>
        ) : (
          part.text
        ),
      )}
    </span>
  );
});
