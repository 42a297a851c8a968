#include "shell/gtk/downloads.h"

#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "logging/log.h"

namespace keltrin::shell::gtk {
namespace {

constexpr const char* kTarget = "keltrin_lib::shell::gtk";
// Past this many taken names the download fails rather than search on.
constexpr unsigned kMaxNumbered = 10000;

std::filesystem::path user_download_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path home = g_get_home_dir();
  // GLib names the home folder itself for a download folder the desktop has switched off; files
  // then go into the home folder, as the user chose.
  return download_folder(xdg ? std::optional<std::filesystem::path>(xdg) : std::nullopt, home);
}

// Creates the first free candidate exclusively, so that two downloads under the same name that
// run at once (and any other program) never get the same file; WebKit may then overwrite the empty
// file it was given.
std::optional<std::filesystem::path> reserve(const std::filesystem::path& folder, const std::string& name) {
  for (unsigned n = 0; n <= kMaxNumbered; ++n) {
    const auto path = folder / numbered_file_name(name, n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      LOG_ERROR(kTarget, "cannot save the download {}: {}", path.string(), std::strerror(errno));
      return std::nullopt;
    }
  }
  LOG_ERROR(kTarget, "cannot save the download {}: every numbered name is taken", name);
  return std::nullopt;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const auto folder = user_download_folder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const auto path = reserve(folder, download_file_name(suggested ? suggested : ""));
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  LOG_ERROR(kTarget, "download failed: {}", error ? error->message : "unknown error");
  // The reserved file holds nothing of the download; leave no empty file behind.
  if (const char* destination = webkit_download_get_destination(download)) {
    std::error_code ignored;
    if (std::filesystem::file_size(destination, ignored) == 0) std::filesystem::remove(destination, ignored);
  }
}

void on_finished(WebKitDownload* download, gpointer) {
  const char* destination = webkit_download_get_destination(download);
  LOG_INFO(kTarget, "download saved as {}", destination ? destination : "");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), nullptr);
}

}  // namespace

std::filesystem::path download_folder(const std::optional<std::filesystem::path>& xdg_download,
                                      const std::filesystem::path& home) {
  if (xdg_download && !xdg_download->empty()) return *xdg_download;
  return home / "Downloads";
}

std::string download_file_name(const std::string& suggested) {
  const auto slash = suggested.find_last_of('/');
  std::string name = slash == std::string::npos ? suggested : suggested.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_file_name(const std::string& name, unsigned n) {
  if (n == 0) return name;
  const auto dot = name.find_last_of('.');
  const auto stem_end = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, stem_end) + " (" + std::to_string(n) + ")" + name.substr(stem_end);
}

void save_downloads_in_download_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

}  // namespace keltrin::shell::gtk
