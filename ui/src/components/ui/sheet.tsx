// A panel that slides in from one side, over the page, on Radix Dialog (focus trap, Escape, a
// click outside closes it).
import * as Dialog from "@radix-ui/react-dialog";
import { XIcon } from "lucide-react";
import type { ComponentProps } from "react";

import { cn } from "../../lib/utils";

export const Sheet = Dialog.Root;
export const SheetClose = Dialog.Close;

type Side = "left" | "right" | "bottom";

const sideClasses: Record<Side, string> = {
  left: "inset-y-0 left-0 h-full w-3/4 max-w-sm border-r data-[state=open]:animate-[sheet-in-left_200ms_ease-out]",
  right: "inset-y-0 right-0 h-full w-3/4 max-w-sm border-l data-[state=open]:animate-[sheet-in-right_200ms_ease-out]",
  bottom: "inset-x-0 bottom-0 max-h-[80vh] border-t data-[state=open]:animate-[sheet-in-bottom_200ms_ease-out]",
};

export function SheetContent({
  side = "right",
  className,
  children,
  ...props
}: ComponentProps<typeof Dialog.Content> & { side?: Side }) {
  return (
    <Dialog.Portal>
      <Dialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
      <Dialog.Content
        className={cn("fixed z-50 flex flex-col gap-4 bg-background p-6 shadow-lg outline-none", sideClasses[side], className)}
        {...props}
      >
        {children}
        <Dialog.Close className="absolute top-4 right-4 cursor-pointer opacity-70 hover:opacity-100">
          <XIcon className="size-4" />
          <span className="sr-only">Close</span>
        </Dialog.Close>
      </Dialog.Content>
    </Dialog.Portal>
  );
}

export function SheetHeader({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("flex flex-col gap-1.5", className)} {...props} />;
}

export function SheetFooter({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("mt-auto flex flex-col gap-2", className)} {...props} />;
}

export function SheetTitle({ className, ...props }: ComponentProps<typeof Dialog.Title>) {
  return <Dialog.Title className={cn("font-semibold text-foreground", className)} {...props} />;
}

export function SheetDescription({ className, ...props }: ComponentProps<typeof Dialog.Description>) {
  return <Dialog.Description className={cn("text-sm text-muted-foreground", className)} {...props} />;
}
