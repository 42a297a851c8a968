// Downloads of the window's web view, which the page starts for an export (a link to a blob with a
// download name). WebKitGTK leaves the file's place to the program: on its own it writes into the
// home folder when the desktop names no download folder, and a second download under a name already
// taken replaces the first file. Here every download goes into the user's download folder (the XDG
// user directory, else "Downloads" in the home folder, made when missing) under the name the page
// suggested; when that name is taken the file gets the first free " (n)" before its extension, as
// browsers do, so no file of the user's is ever replaced. A name longer than the folder's file
// system takes (a macro's name can be of any length) is shortened: the end of the name before its
// extension is cut, at a character boundary, so the file keeps its ".json" and its " (n)". The file
// chooser of a file input (the page's import) opens in the same folder, where the user's exports
// are; left to itself, WebKitGTK's chooser opens on the desktop's recent files.
//
// The page learns nothing of a download's fate (it reports an export once it has offered the
// file), so a download that cannot be saved is reported by the program itself, through the
// callback given here, with the reason.
//
// Thread safety: save_downloads_in_download_folder, open_file_choosers_in_download_folder, the
// download and chooser handlers and the failure callback run on the GTK main thread; the path functions are
// pure and may be called from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace keltrin::shell::gtk {

// The user's download folder: `xdg_download` (the XDG user directory, when the desktop names one),
// else "Downloads" in `home`.
std::filesystem::path download_folder(const std::optional<std::filesystem::path>& xdg_download,
                                      const std::filesystem::path& home);

// The file name a suggested name is saved under: its last path component (a page cannot point
// outside the folder), or "download" when that is empty, "." or "..".
std::string download_file_name(const std::string& suggested);

// The longest file name, in bytes, of the usual Linux file systems (NAME_MAX), for a folder whose
// file system does not say.
inline constexpr std::size_t kDefaultNameLimit = 255;

// The `n`th candidate for a file name: the name itself for 0, else " (n)" before the extension
// (the part from the last "." that is not the first character). A candidate longer than `limit`
// bytes is cut at the end of the part before the extension, before the first byte of a UTF-8
// character, so that the extension and the number stay whole; when those two alone would not fit,
// the whole name is cut and the number kept.
std::string numbered_file_name(const std::string& name, unsigned n, std::size_t limit = kDefaultNameLimit);

// Receives the file name and the reason when a download could not be saved.
using DownloadFailed = std::function<void(const std::string& name, const std::string& reason)>;

// Makes every download of `context`'s web views land in the download folder, and reports each one
// that fails to `failed`.
void save_downloads_in_download_folder(WebKitWebContext* context, DownloadFailed failed);

// Makes the file chooser of `view`'s file inputs open in the download folder, or in the home folder
// while that folder does not exist.
void open_file_choosers_in_download_folder(WebKitWebView* view);

}  // namespace keltrin::shell::gtk
