// The library as the other UI modules see it: the storage facade, the repositories and the
// one-time legacy migration, which the page's entry schedules (loading this module does no work).
export { getScriptRepository } from "./choose";
export * from "./facade";
export { LocalStorageScriptRepository, readLocalFolders, readLocalScripts } from "./local";
export { migrateLegacyData, MIGRATION_DELAY_MS, scheduleLegacyMigration } from "./migration";
export { INVALID_RESPONSE, NativeScriptRepository } from "./native";
export * from "./types";
