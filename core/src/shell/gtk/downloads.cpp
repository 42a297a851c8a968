#include "shell/gtk/downloads.h"

#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "logging/log.h"
#include "util/result.h"

namespace keltrin::shell::gtk {
namespace {

constexpr const char* kTarget = "keltrin_lib::shell::gtk";
// Past this many taken names the download fails rather than search on.
constexpr unsigned kMaxNumbered = 10000;

// Object data of a download: the name it is saved under, and why it could not be saved when the
// program refused it before WebKit began (WebKit then only reports a cancellation).
constexpr const char* kNameKey = "keltrin-download-name";
constexpr const char* kRefusalKey = "keltrin-download-refusal";
constexpr const char* kFailedKey = "keltrin-download-failed";

std::filesystem::path user_download_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path home = g_get_home_dir();
  // GLib names the home folder itself for a download folder the desktop has switched off; files
  // then go into the home folder, as the user chose.
  return download_folder(xdg ? std::optional<std::filesystem::path>(xdg) : std::nullopt, home);
}

// What the folder's file system takes, NAME_MAX where it does not say (or the folder is missing).
std::size_t name_limit(const std::filesystem::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameLimit;
}

void set_text(WebKitDownload* download, const char* key, const std::string& text) {
  g_object_set_data_full(G_OBJECT(download), key, g_strdup(text.c_str()), g_free);
}

const char* text_of(WebKitDownload* download, const char* key) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(download), key));
}

// Creates the first free candidate exclusively, so that two downloads under the same name that
// run at once (and any other program) never get the same file; WebKit may then overwrite the empty
// file it was given. A failure gives the reason, for the user.
Result<std::filesystem::path> reserve(const std::filesystem::path& folder, const std::string& name) {
  const std::size_t limit = name_limit(folder);
  for (unsigned n = 0; n <= kMaxNumbered; ++n) {
    const auto path = folder / numbered_file_name(name, n, limit);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      const std::string reason = fmt::format("{}: {}", path.string(), std::strerror(errno));
      LOG_ERROR(kTarget, "cannot save the download {}", reason);
      return Err(reason);
    }
  }
  LOG_ERROR(kTarget, "cannot save the download {}: every numbered name is taken", name);
  return Err(fmt::format("every numbered name of {} is taken in {}", name, folder.string()));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const auto folder = user_download_folder();
  const std::string name = download_file_name(suggested ? suggested : "");
  set_text(download, kNameKey, name);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const auto path = reserve(folder, name);
  if (!path) {
    set_text(download, kRefusalKey, path.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer handlers) {
  const char* refusal = text_of(download, kRefusalKey);
  const std::string reason = refusal ? refusal : error ? error->message : "unknown error";
  LOG_ERROR(kTarget, "download failed: {}", reason);
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  // The reserved file holds nothing of the download; leave no empty file behind.
  if (const char* destination = webkit_download_get_destination(download)) {
    std::error_code ignored;
    if (std::filesystem::file_size(destination, ignored) == 0) std::filesystem::remove(destination, ignored);
  }
  const char* name = text_of(download, kNameKey);
  const auto& failed = *static_cast<const DownloadFailed*>(handlers);
  if (failed) failed(name ? name : "download", reason);
}

void on_finished(WebKitDownload* download, gpointer) {
  // WebKit ends a failed download with "finished" too; only a saved one is reported as saved.
  if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
  const char* destination = webkit_download_get_destination(download);
  LOG_INFO(kTarget, "download saved as {}", destination ? destination : "");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer handlers) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), handlers);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), nullptr);
}

void on_chooser_response(GtkNativeDialog* chooser, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    std::vector<const gchar*> files;
    for (GSList* name = names; name; name = name->next)
      files.push_back(static_cast<const gchar*>(name->data));
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
    g_slist_free_full(names, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  g_object_unref(request);
  g_object_unref(chooser);
}

// The chooser WebKitGTK would open (the desktop's own, modal over the window, with the input's
// types and multiple choice), started in the download folder.
gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* window = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  const gboolean multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      multiple ? "Select Files" : "Select File", window, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (window) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  std::error_code error;
  const auto folder = user_download_folder();
  const auto start =
      std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path(g_get_home_dir());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
  g_signal_connect(chooser, "response", G_CALLBACK(&on_chooser_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

// The part of `text` that fits in `bytes`, ending before the first byte of a UTF-8 character.
std::string cut_at_character(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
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

std::string numbered_file_name(const std::string& name, unsigned n, std::size_t limit) {
  const std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  const auto dot = name.find_last_of('.');
  auto stem_end = dot == std::string::npos || dot == 0 ? name.size() : dot;
  if (name.size() - stem_end + number.size() >= limit) stem_end = name.size();
  const std::string_view stem = std::string_view(name).substr(0, stem_end);
  const std::string_view extension = std::string_view(name).substr(stem_end);
  const std::size_t room = limit - std::min(limit, extension.size() + number.size());
  return cut_at_character(stem, room) + number + std::string(extension);
}

void save_downloads_in_download_folder(WebKitWebContext* context, DownloadFailed failed) {
  // Lives as long as the context, which outlives its downloads.
  auto* handlers = new DownloadFailed(std::move(failed));
  g_object_set_data_full(G_OBJECT(context), "keltrin-download-failed-handler", handlers,
                         [](gpointer data) { delete static_cast<DownloadFailed*>(data); });
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), handlers);
}

void open_file_choosers_in_download_folder(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(&on_run_file_chooser), nullptr);
}

}  // namespace keltrin::shell::gtk
