#include "shell/app_context.h"

namespace keltrin::shell {

Result<AppContext> create_app_context(EmbeddedFiles page_files) {
  return create_app_context(page_files, embedded::config_files(), permission_catalogue());
}

Result<AppContext> create_app_context(EmbeddedFiles page_files, EmbeddedFiles config_files,
                                      std::string_view catalogue) {
  auto config = load_app_config(config_files);
  if (!config) return Err(std::move(config).error());
  const auto* grant = find_file(config_files, "permissions.conf");
  if (!grant) return Err("permissions.conf is missing");
  auto permissions = resolve_permissions(catalogue, grant->text());
  if (!permissions) return Err(std::move(permissions).error());
  PackageInfo package{config->identity.product_name, config->identity.semver};
  return AppContext{std::move(*config), page_files, std::move(*permissions), std::move(package)};
}

}  // namespace keltrin::shell
