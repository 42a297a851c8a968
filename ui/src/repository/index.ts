// The library as the other UI modules see it: the storage facade, the repositories and the
// one-time legacy migration, which loading this module schedules.
import { scheduleLegacyMigration } from "./migration";

export { getScriptRepository } from "./choose";
export * from "./facade";
export { LocalStorageScriptRepository, readLocalFolders, readLocalScripts } from "./local";
export { migrateLegacyData, MIGRATION_DELAY_MS } from "./migration";
export { INVALID_RESPONSE, NativeScriptRepository } from "./native";
export * from "./types";

scheduleLegacyMigration();
