/*
 * Runs the path mapping against a real directory tree, since matching letter case needs names on
 * disk. The fixture builds a fresh temporary board for each test, with a drive K on its msg
 * directory, and removes it afterwards. The tests cover mapping single paths, noticing changes in
 * a directory that was already listed, and building the drive map from file and environment.
 * Environment values come from lookup functions passed in, so the real environment does not affect
 * the results.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace kite::platform {
namespace {

namespace fs = std::filesystem;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kite-dospath-XXXXXX").string();
    // mkdtemp overwrites the X characters in place with the name it picked, so it needs the
    // string's own writable buffer; tmpl holds the real path afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    board_ = tmpl;
    fs::create_directories(board_ + "/Kite3/Users");
    fs::create_directories(board_ + "/msg/NetMail");
    fs::create_directories(board_ + "/other");
    Touch(board_ + "/Kite3/users.kt3");
    Touch(board_ + "/msg/NetMail/17.msg");
    Touch(board_ + "/both.txt");
    Touch(board_ + "/BOTH.TXT");
    Touch(board_ + "/Both.txt");
    map_.board_dir = board_;
    map_.drives['K'] = board_ + "/msg";
  }
  void TearDown() override { fs::remove_all(board_); }
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  std::string board_;
  DriveMap map_;
};

TEST_F(DosPathTest, MapsDrivesSeparatorsAndLetterCase) {
  struct Case {
    const char* name;
    std::string path;
    std::string want;  // below board_
  };
  // The expected names are those on disk, not those asked for. `bOTH.TXT` matches none of the
  // three variants exactly, so the first in byte order wins: `BOTH.TXT`, because upper-case
  // letters sort before lower-case ones. For `K:\..\..\netmail` both `..` find no component to
  // remove, so the search still starts in msg.
  const Case kCases[] = {
      {"unmapped drive is the board dir", "C:\\KITE3\\USERS.KT3", "/Kite3/users.kt3"},
      {"mapped drive, lower-case letter", "k:\\NETMAIL\\17.MSG", "/msg/NetMail/17.msg"},
      {"trailing backslash", "K:\\NETMAIL\\", "/msg/NetMail"},
      {"drive-relative", "K:netmail\\17.Msg", "/msg/NetMail/17.msg"},
      {"relative", "kite3\\Users.KT3", "/Kite3/users.kt3"},
      {"root of current drive", "\\KITE3\\USERS.KT3", "/Kite3/users.kt3"},
      {"forward slashes", "kite3/USERS.kt3", "/Kite3/users.kt3"},
      {"new file keeps its name", "KITE3\\NEW.DAT", "/Kite3/NEW.DAT"},
      {"below a new directory", "NEWDIR\\Sub\\A.TXT", "/NEWDIR/Sub/A.TXT"},
      {"exact case preferred", "BOTH.TXT", "/BOTH.TXT"},
      {"exact case preferred 2", "Both.txt", "/Both.txt"},
      {"first in name order otherwise", "bOTH.TXT", "/BOTH.TXT"},
      {"dot and dot-dot", "KITE3\\.\\USERS\\..\\USERS.KT3", "/Kite3/users.kt3"},
      {"dot-dot stops at the root", "C:\\..\\..\\OTHER", "/other"},
      {"dot-dot stops at a drive root", "K:\\..\\..\\netmail", "/msg/NetMail"},
      {"empty is the board dir", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapDosPath(c.path, map_), board_ + c.want);
  }
}

TEST_F(DosPathTest, LinuxAbsolutePathIsKeptButMatchedCaseBlind) {
  EXPECT_EQ(MapDosPath(board_ + "/KITE3/USERS.KT3", map_), board_ + "/Kite3/users.kt3");
  // The leading slash becomes the root itself, so the board directory is not put in front.
  EXPECT_EQ(SplitDosPath("/a/b", map_).root, "/");
}

TEST_F(DosPathTest, CachedListingsFollowChangesToTheDirectory) {
  const std::string dir = board_ + "/msg/NetMail";
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Setting the directory's time an hour back makes the listing old enough to be kept, so the
  // lookups that follow really test whether a kept listing is replaced.
  fs::last_write_time(dir, old_time);
  EXPECT_EQ(MapDosPath("K:\\NETMAIL\\17.MSG", map_), dir + "/17.msg");  // listed and kept
  // A new file moves the directory's time: the listing is taken again.
  Touch(dir + "/18.msg");
  EXPECT_EQ(MapDosPath("K:\\NETMAIL\\18.MSG", map_), dir + "/18.msg");
  // Only the letter case of the name changes here. An outdated listing would still answer
  // `17.msg`, a file that is gone.
  fs::remove(dir + "/17.msg");
  Touch(dir + "/17.Msg");
  EXPECT_EQ(MapDosPath("K:\\NETMAIL\\17.MSG", map_), dir + "/17.Msg");

  // A listing taken within a second of the directory's last change is not
  // trusted: a change in the same clock tick would leave the time as it was.
  auto recent = fs::file_time_type::clock::now();
  fs::last_write_time(dir, recent);
  EXPECT_EQ(MapDosPath("K:\\NETMAIL\\19.MSG", map_), dir + "/19.MSG");  // not there yet
  Touch(dir + "/19.msg");
  // Puts the time back to exactly what it was at the first lookup. The directory now looks
  // unchanged, so the new file is found only if the earlier listing was not relied on.
  fs::last_write_time(dir, recent);
  EXPECT_EQ(MapDosPath("K:\\NETMAIL\\19.MSG", map_), dir + "/19.msg");
}

TEST_F(DosPathTest, LoadDriveMapFromFileAndEnvironment) {
  // The file name is in lower case, so loading it also depends on case-blind matching. The text
  // mixes CR LF with bare LF endings, and a space with a tab after the colon; a carriage return
  // left on a line would end up in the directory name.
  std::ofstream(board_ + "/drives.cfg") << "; drives\r\nK: /srv/bbs/msg\r\n\r\nm:\tfiles\r\n"
                                        << "# more\nL: /srv/l\n";
  std::map<std::string, std::string> env = {{"KITE_DRIVE_L", "/env/l"}, {"KITE_DRIVE_Z", ""}};
  // The returned pointer belongs to a string inside env, which stays unchanged and alive
  // throughout the load.
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  DriveMap loaded;
  ASSERT_TRUE(LoadDriveMap(board_, &loaded, lookup).ok());
  EXPECT_EQ(loaded.board_dir, board_);
  EXPECT_EQ(loaded.drives.at('K'), "/srv/bbs/msg");
  EXPECT_EQ(loaded.drives.at('M'), board_ + "/files");
  EXPECT_EQ(loaded.drives.at('L'), "/env/l");  // the environment wins
  EXPECT_EQ(loaded.drives.count('Z'), 0u);     // empty value: not set
  EXPECT_EQ(MapDosPath("K:\\X\\Y.MSG", loaded), "/srv/bbs/msg/X/Y.MSG");
}

TEST_F(DosPathTest, MissingConfigIsFineMalformedIsRefused) {
  auto none = [](const char*) -> const char* { return nullptr; };
  DriveMap loaded;
  ASSERT_TRUE(LoadDriveMap(board_, &loaded, none).ok());
  EXPECT_TRUE(loaded.drives.empty());

  // In order: no colon after the letter, no directory, a digit for a drive, and no blank between
  // colon and directory.
  const char* kBad[] = {"K /srv\n", "K:\n", "1: /x\n", "K:/srv\n"};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    DriveMap m;
    m.board_dir = board_;
    Status s = ParseDriveConfig(std::string("J: /ok\n") + text, &m);
    EXPECT_TRUE(s.IsInvalidArgument());
    EXPECT_NE(s.message().find("line 2"), std::string::npos);
    EXPECT_TRUE(m.drives.empty());  // nothing of a bad file is used
  }
}

}  // namespace
}  // namespace kite::platform
