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

// A name the file system cannot take loses the end of its stem, never a part of a character, its
// extension or its number.
TEST(DownloadsTest, LongNamesAreCutBeforeTheExtensionAtACharacter) {
  const std::string x250(250, 'x');
  const std::string x251(251, 'x');
  const std::string x260(260, 'x');
  const std::string e = "\u00e9";          // two bytes
  const std::string check = "\u2713";      // three bytes
  const std::string emoji = "\U0001F600";  // four bytes
  const std::tuple<std::string, unsigned, std::string> cases[] = {
      // ASCII: exactly at the limit, one over, far over.
      {x250 + ".json", 0, x250 + ".json"},
      {x251 + ".json", 0, x250 + ".json"},
      {x260 + ".json", 0, x250 + ".json"},
      {x260, 0, std::string(255, 'x')},
      // The number takes its room from the stem too.
      {x250 + ".json", 1, std::string(246, 'x') + " (1).json"},
      {x260 + ".json", 12, std::string(245, 'x') + " (12).json"},
      // Multi-byte characters at the cut: the whole character goes.
      {std::string(249, 'x') + e + ".json", 0, std::string(249, 'x') + ".json"},
      {std::string(248, 'x') + e + "y.json", 0, std::string(248, 'x') + e + ".json"},
      {std::string(248, 'x') + check + ".json", 0, std::string(248, 'x') + ".json"},
      {std::string(247, 'x') + check + ".json", 0, std::string(247, 'x') + check + ".json"},
      {std::string(246, 'x') + emoji + "z.json", 1, std::string(246, 'x') + " (1).json"},
      {std::string(100, 'x') + check + check + std::string(200, 'y') + ".json", 0,
       std::string(100, 'x') + check + check + std::string(144, 'y') + ".json"},
      // An extension too long to keep: the whole name is cut and the number kept.
      {"a." + x260, 0, "a." + std::string(253, 'x')},
      {"a." + x260, 3, "a." + std::string(249, 'x') + " (3)"},
  };
  for (const auto& [name, n, numbered] : cases) {
    EXPECT_EQ(numbered_file_name(name, n), numbered) << name.size() << " bytes, " << n;
    EXPECT_LE(numbered_file_name(name, n).size(), 255u);
  }
  // Another file system's limit.
  EXPECT_EQ(numbered_file_name(x250 + ".json", 2, 143), std::string(134, 'x') + " (2).json");
}

}  // namespace
}  // namespace keltrin::shell::gtk
