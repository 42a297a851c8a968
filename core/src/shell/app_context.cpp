/*
 * Builds the AppContext from the configuration, the permissions grant checked against the
 * catalogue, and the page files; the first failure is returned unchanged.
 */
#include "shell/app_context.h"

namespace keltrin::shell {

// Uses the build's own configuration files and permission catalogue.
Result<AppContext> create_app_context(EmbeddedFiles page_files) {
  return create_app_context(page_files, embedded::config_files(), permission_catalogue());
}

Result<AppContext> create_app_context(EmbeddedFiles page_files, EmbeddedFiles config_files,
                                      std::string_view catalogue) {
  KELTRIN_TRY_ASSIGN(AppConfig config, load_app_config(config_files));
  const auto* grant = find_file(config_files, "permissions.conf");
  if (!grant) return Err("permissions.conf is missing");
  KELTRIN_TRY_ASSIGN(PermissionSet permissions, resolve_permissions(catalogue, grant->text()));
  PackageInfo package{config.identity.product_name, config.identity.semver};
  return AppContext{std::move(config), page_files, std::move(permissions), std::move(package)};
}

}  // namespace keltrin::shell
