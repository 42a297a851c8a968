// The library sidebar: the views and the macro library. Rendered inside the sidebar frame
// (components/ui/sidebar.tsx), which owns its open state.
export function AppSidebar() {
  return <nav aria-label="Sidebar" className="flex min-h-0 flex-1 flex-col" />;
}
