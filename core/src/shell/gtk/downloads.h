// Downloads of the window's web view, which the page starts for an export (a link to a blob with a
// download name). WebKitGTK leaves the file's place to the program: on its own it writes into the
// home folder when the desktop names no download folder, and a second download under a name already
// taken replaces the first file. Here every download goes into the user's download folder (the XDG
// user directory, else "Downloads" in the home folder, made when missing) under the name the page
// suggested; when that name is taken the file gets the first free " (n)" before its extension, as
// browsers do, so no file of the user's is ever replaced. The file chooser of a file input needs
// nothing from the program: WebKitGTK opens the desktop's chooser itself.
//
// Thread safety: save_downloads_in_download_folder and the download handlers run on the GTK main
// thread; the path functions are pure and may be called from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace keltrin::shell::gtk {

// The user's download folder: `xdg_download` (the XDG user directory, when the desktop names one),
// else "Downloads" in `home`.
std::filesystem::path download_folder(const std::optional<std::filesystem::path>& xdg_download,
                                      const std::filesystem::path& home);

// The file name a suggested name is saved under: its last path component (a page cannot point
// outside the folder), or "download" when that is empty, "." or "..".
std::string download_file_name(const std::string& suggested);

// The `n`th candidate for a file name: the name itself for 0, else " (n)" before the extension
// (the part from the last "." that is not the first character).
std::string numbered_file_name(const std::string& name, unsigned n);

// Makes every download of `context`'s web views land in the download folder.
void save_downloads_in_download_folder(WebKitWebContext* context);

}  // namespace keltrin::shell::gtk
