import { PencilIcon } from "lucide-react";

import { Button } from "../components/ui/button";
import { SidebarTrigger } from "../components/ui/sidebar";
import { useActiveScript } from "../store";

export function Header({ onEditDetails }: { onEditDetails: () => void }) {
  const script = useActiveScript();
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 border-b px-3">
      <SidebarTrigger />
      <div className="h-4 w-px bg-border" role="separator" aria-orientation="vertical" />
      <Button variant="ghost" size="icon-sm" title="Edit Description" aria-label="Edit Description" onClick={onEditDetails}>
        <PencilIcon />
      </Button>
      <div className="flex min-w-0 flex-col text-sm leading-tight">
        <span className="truncate font-medium">{script.name}</span>
        <span className="truncate text-muted-foreground">{script.description}</span>
      </div>
    </header>
  );
}
