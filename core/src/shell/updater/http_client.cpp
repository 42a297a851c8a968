#include "shell/updater/http_client.h"

namespace keltrin::shell::updater {

bool allowed_address(std::string_view url, const HttpOptions& options) {
  return url.starts_with("https://") || (options.allow_plain_http && url.starts_with("http://"));
}

}  // namespace keltrin::shell::updater
