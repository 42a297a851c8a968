#include "shell/gtk/downloads.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace keltrin::shell::gtk {
namespace {

TEST(DownloadsTest, FolderIsTheXdgDownloadFolderElseDownloadsInHome) {
  EXPECT_EQ(download_folder(std::filesystem::path("/x/Saved"), "/home/u"), "/x/Saved");
  EXPECT_EQ(download_folder(std::nullopt, "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder(std::filesystem::path(), "/home/u"), "/home/u/Downloads");
}

TEST(DownloadsTest, FileNameIsTheSuggestedNameWithoutAnyFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"My_Macro__1.json", "My_Macro__1.json"},
      {".json", ".json"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a/", "download"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
  };
  for (const auto& [suggested, name] : cases) EXPECT_EQ(download_file_name(suggested), name) << suggested;
}

TEST(DownloadsTest, NumberedNamesGoBeforeTheExtension) {
  const std::tuple<std::string, unsigned, std::string> cases[] = {
      {"My_Macro__1.json", 0, "My_Macro__1.json"},
      {"My_Macro__1.json", 1, "My_Macro__1 (1).json"},
      {"a.b.json", 12, "a.b (12).json"},
      {".json", 1, ".json (1)"},
      {"notes", 2, "notes (2)"},
  };
  for (const auto& [name, n, numbered] : cases) EXPECT_EQ(numbered_file_name(name, n), numbered) << name << n;
}

}  // namespace
}  // namespace keltrin::shell::gtk
