// The kinds' icons and the palette column: one button per kind, in the palette's order, each
// appending a new action of its kind; the UI version at its foot.
import {
  AArrowDown,
  AArrowUp,
  Asterisk,
  CornerLeftDown,
  CornerRightDown,
  Keyboard,
  MessageSquare,
  Mouse,
  MousePointer2,
  MousePointerClick,
  Scroll,
  SkipForward,
  Timer,
  type LucideIcon,
} from "lucide-react";
import { memo } from "react";

import { APP_VERSION } from "../app-version";
import { Button } from "../components/ui/button";
import type { ActionType } from "../types";
import { actionMenu } from "./actions";

export const actionIcons: Record<ActionType, LucideIcon> = {
  Delay: Timer,
  MouseMoveRelative: MousePointer2,
  MouseMoveAbsolute: MousePointerClick,
  MouseClick: Mouse,
  MouseDoubleClick: Asterisk,
  MouseHold: CornerLeftDown,
  MouseRelease: CornerRightDown,
  MouseScroll: Scroll,
  KeyDown: AArrowDown,
  KeyUp: AArrowUp,
  KeyPress: Keyboard,
  Comment: MessageSquare,
  SkipPoint: SkipForward,
};

export const Palette = memo(function Palette({ onAdd }: { onAdd: (type: ActionType) => void }) {
  return (
    <aside aria-label="Actions" className="flex w-14 shrink-0 flex-col border-l bg-muted">
      <div className="flex min-h-0 flex-1 flex-col items-center gap-1 overflow-y-auto py-2">
        {actionMenu.map(({ label, type }) => {
          const Icon = actionIcons[type];
          return (
            <Button key={type} variant="ghost" size="icon" title={label} aria-label={label} onClick={() => onAdd(type)}>
              <Icon />
            </Button>
          );
        })}
      </div>
      <div className="shrink-0 py-2 text-center font-mono text-[10px] text-muted-foreground">{APP_VERSION}</div>
    </aside>
  );
});
