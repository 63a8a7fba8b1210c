/*
 * Checks the reader's option parsing, area list building, description loading and file replacement
 * against literal inputs. The first tests feed single lines or strings to the parsers. The later
 * ones pass one ReaderConfig through ParseReaderControl and then BuildAreas, in that order,
 * because the settings left by the first are the starting point of the second. The start-up and
 * file tests work in a ScratchDir, which makes itself the current directory, so the relative names
 * in the settings resolve inside it.
 */
#include "reader/reader_config.h"

#include <gtest/gtest.h>

#include "reader/reader_test_util.h"

namespace kite::reader {
namespace {

msgbase::AreasBbsLine Line(std::string_view text) { return msgbase::SplitAreasBbsLine(text); }

TEST(ReaderOptions, EachOptionSetsItsSetting) {
  struct Case {
    const char* line;
    std::function<bool(const ReaderSettings&)> check;
  };
  // Values are expected in upper case whatever the case typed. Path options end in exactly one
  // backslash: "c:\net" gains one, "k:\msg\" keeps its own. Function keys are looked up by scan
  // code, so key 1 is 59, key 10 is 68 and key 11 is 11 + 73 = 84. Key 0 and -ZONEGATE still count
  // as options of the reader, though the setting checked for each stays empty.
  const Case kCases[] = {
      {"-BIOSVIDEO", [](const ReaderSettings& s) { return s.bios_video; }},
      {"-egavga", [](const ReaderSettings& s) { return s.ega_vga; }},
      {"-AREASBBS c:\\fd\\areas.bbs",
       [](const ReaderSettings& s) { return s.areas_file == "C:\\FD\\AREAS.BBS"; }},
      {"-ECHOLIST elist.*", [](const ReaderSettings& s) { return s.echo_list == "ELIST.*"; }},
      {"-PRIVECHO mine.txt",
       [](const ReaderSettings& s) { return s.private_descriptions == "MINE.TXT"; }},
      {"-NETMAIL c:\\net", [](const ReaderSettings& s) { return s.netmail == "C:\\NET\\"; }},
      {"-MESSAGEPATH k:\\msg\\",
       [](const ReaderSettings& s) { return s.message_path == "K:\\MSG\\"; }},
      {"-TEMPPATH t", [](const ReaderSettings& s) { return s.temp_path == "T\\"; }},
      {"-DEFAULTDAYS 14", [](const ReaderSettings& s) { return s.default_days == 14; }},
      {"-DAYS 30", [](const ReaderSettings& s) { return s.oneshot_days == 30; }},
      {"-VX", [](const ReaderSettings& s) { return s.kind == msgbase::AreaKind::kVx; }},
      {"-SYSNAME john   smith",
       [](const ReaderSettings& s) { return s.login_name == "JOHN SMITH"; }},
      {"-SYSNAME sysop", [](const ReaderSettings& s) { return s.login_name == "SYSOP"; }},
      {"-NODE 250/12",
       [](const ReaderSettings& s) { return s.own_net == 250 && s.own_node == 12; }},
      {"-FUNCTION 1 hi^m",
       [](const ReaderSettings& s) { return s.function_keys.at(59) == "HI\r"; }},
      {"-FUNCTION 10 x", [](const ReaderSettings& s) { return s.function_keys.at(68) == "X"; }},
      {"-FUNCTION 11 \\0x41b",
       [](const ReaderSettings& s) { return s.function_keys.at(84) == "AB"; }},
      {"-FUNCTION 0 x", [](const ReaderSettings& s) { return s.function_keys.empty(); }},
      {"-ZONEGATE 1:2/3", [](const ReaderSettings& s) { return s.login_name.empty(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    // Fresh settings for each case, so no check can pass on a value set by an earlier line.
    ReaderSettings s;
    EXPECT_TRUE(ApplyReaderOption(Line(c.line), &s));
    EXPECT_TRUE(c.check(s));
  }
  ReaderSettings s;
  // An area line and an unknown dash word both answer false.
  EXPECT_FALSE(ApplyReaderOption(Line("C:\\MSG ECHO1"), &s));
  EXPECT_FALSE(ApplyReaderOption(Line("-UNKNOWN 1"), &s));
}

TEST(ReaderOptions, FunctionTextEscapes) {
  // A letter counts by its place in the alphabet in either case: "^A" is 1 and "^z" is 26, hex 1a.
  EXPECT_EQ(DecodeFunctionText("^A^z"), std::string("\x01\x1a"));
  EXPECT_EQ(DecodeFunctionText("\\0x1B[A"), "\x1b[A");
  // Incomplete escapes stay as typed: "1" is no letter, "ZZ" is no hex number, and nothing follows
  // the last "^".
  EXPECT_EQ(DecodeFunctionText("a^1\\0xZZ^"), "a^1\\0xZZ^");
}

TEST(ReaderOptions, OriginText) {
  EXPECT_EQ(MakeOriginText("My System (1/2)", {.net = 1, .node = 2}), "My System (1/2)");
  EXPECT_EQ(MakeOriginText("My System", {.net = 1, .node = 2}), "My System(1/2)");
  // The cut at "!" comes before the search for an address, so the 1:2/3 behind it does not count
  // and the board's own 250/7 is appended.
  EXPECT_EQ(MakeOriginText("Board ! Fido 1:2/3  ", {.net = 250, .node = 7}), "Board(250/7)");
  // One "(" is not enough: "/" and ")" are missing, so the address is still added.
  EXPECT_EQ(MakeOriginText("Half (open", {.net = 3, .node = 4}), "Half (open(3/4)");
  // The zone (and a point) go into the address when the board has them.
  EXPECT_EQ(MakeOriginText("My System", {.net = 250, .node = 17, .zone = 2}), "My System(2:250/17)");
  EXPECT_EQ(MakeOriginText("My System", {.net = 250, .node = 17, .zone = 2, .point = 3}),
            "My System(2:250/17.3)");
}

TEST(ReaderControl, FirstLineSkippedAndSettingsCarryIntoTheAreasFile) {
  ReaderConfig config;
  // The only line is the first one, so -VX has no effect and the kind stays kFido.
  ParseReaderControl("-VX\r\n", &config.settings);
  EXPECT_EQ(config.settings.kind, msgbase::AreaKind::kFido);

  ParseReaderControl(
      "VXReader control\r\n ; comment\r\n  -VX \r\n-NETMAIL c:\\net\r\n"
      "-DAYS 30\r\nC:\\IGNORED AREA\r\n",
      &config.settings);
  // The -VX from the control file holds for ECHO1 and ECHO2 until -FIDO switches the kind for the
  // areas after it. A -DAYS value is used up by one area: 30 goes to ECHO1, ECHO2 falls back to
  // the default 3, 7 goes to ECHO3 and ECHO4 has 3 again.
  BuildAreas(
      "; comment\r\nMy System\r\nC:\\ECHO1 ECHO1 250/1 "
      "250/2\r\nC:\\ECHO2 ECHO2\r\n-FIDO\r\n"
      "-DAYS 7\r\nC:\\ECHO3 ECHO3\r\nC:\\ECHO4 Echo.Four\r\n",
      &config);
  const auto& a = config.areas;
  // The netmail area plus four echoes; the area line in the control file added none.
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].tag, "NETMAIL");
  EXPECT_EQ(a[0].path, "C:\\NET\\");
  EXPECT_EQ(a[0].days, 999);
  EXPECT_EQ(a[0].description, "Network message area");
  // The netmail area is Fido even though -VX was in force when the list was begun.
  EXPECT_EQ(a[0].kind, msgbase::AreaKind::kFido);
  EXPECT_EQ(a[1].tag, "ECHO1");
  EXPECT_EQ(a[1].kind, msgbase::AreaKind::kVx);
  EXPECT_EQ(a[1].days, 30);
  EXPECT_EQ(a[1].links, (std::vector<msgbase::FtnAddress>{{250, 1}, {250, 2}}));
  EXPECT_EQ(a[2].days, 3);
  EXPECT_EQ(a[3].kind, msgbase::AreaKind::kFido);
  EXPECT_EQ(a[3].days, 7);
  // The tag keeps its case here, unlike the option values.
  EXPECT_EQ(a[4].tag, "Echo.Four");
  EXPECT_EQ(a[4].days, 3);
  // No -NODE was given, so the address appended is 0/0.
  EXPECT_EQ(config.settings.origin, "My System(0/0)");
  EXPECT_TRUE(config.areas.size() < kMaxReaderAreas);
}

TEST(ReaderControl, ReaderOptionsInTheAreasFileAndTheFinalNetmailPath) {
  ReaderConfig config;
  BuildAreas(
      "Origin (1/1)\n-SYSNAME the sysop\n-NETMAIL first\nC:\\E "
      "E\n-NETMAIL second\n",
      &config);
  EXPECT_EQ(config.settings.login_name, "THE SYSOP");
  // The netmail area is first in the list, yet its path comes from the last -NETMAIL line, which
  // stands after the echo area.
  EXPECT_EQ(config.areas[0].path, "SECOND\\");
  ASSERT_EQ(config.areas.size(), 2u);
  EXPECT_EQ(config.areas[1].kind, msgbase::AreaKind::kFido);
}

TEST(ReaderDescriptions, EchoListLinesAndTheLaterFileWins) {
  std::vector<ReaderArea> areas(3);
  areas[0].tag = "GAMES";
  areas[1].tag = "Chat";
  areas[2].tag = "OTHER";
  // The numbers after GAMES and the "*+" before CHAT are skipped, and tags match without regard to
  // case. Blanks inside a description are kept while those at its end go. None of the lines for
  // OTHER gives it a description.
  ApplyDescriptions(
      "; comment GAMES\r\nGAMES 1 2 Games talk\r\n*+ CHAT   Chatting  away "
      "\r\nSHORT\r\n"
      "OTHER SYMBOLIC x\r\n--------- separator\r\nOTHER--- --------\r\n",
      &areas);
  EXPECT_EQ(areas[0].description, "Games talk");
  EXPECT_EQ(areas[1].description, "Chatting  away");
  EXPECT_EQ(areas[2].description, "");
  // A second call overwrites what the first one set, which is how private descriptions take
  // precedence.
  ApplyDescriptions("GAMES Private games\n", &areas);
  EXPECT_EQ(areas[0].description, "Private games");
}

TEST(ReaderStartup, LoadsFilesInOrderAndStopsWithoutAnAreasFile) {
  ScratchDir dir;
  std::vector<std::string> lines;
  auto sink = [&lines](std::string_view s) { lines.emplace_back(s); };
  ReaderConfig missing;
  EXPECT_TRUE(LoadReaderConfig(dir.fs, &missing, sink).IsNotFound());
  EXPECT_EQ(lines.back(), "AREAS.BBS not present! Operation halted.");

  // The "x" only fills the first line, which the parser skips; the options after it redirect the
  // two later loads.
  dir.Write("VXREADER.CTL", "x\r\n-AREASBBS MY.BBS\r\n-PRIVECHO P.TXT\r\n");
  dir.Write("MY.BBS", "Board\r\nC:\\A ALPHA\r\nC:\\B BETA\r\n");
  dir.Write("ECHOLIST.NA", "ALPHA First area\r\nBETA Second area\r\n");
  dir.Write("P.TXT", "BETA Mine\r\n");
  lines.clear();
  ReaderConfig config;
  ASSERT_TRUE(LoadReaderConfig(dir.fs, &config, sink).ok());
  // The exact order matters: the control file must come first because it names the areas file and
  // the private descriptions, and the areas must exist before descriptions can be attached.
  EXPECT_EQ(lines, (std::vector<std::string>{"Loading VXReader.CTL file.", "Loading MY.BBS file.",
                                             "Loading desctriptions from ECHOLIST.NA.",
                                             "Loading private descriptions from P.TXT."}));
  EXPECT_EQ(config.areas[1].description, "First area");
  // BETA is described in both files, and the private one is loaded last.
  EXPECT_EQ(config.areas[2].description, "Mine");
}

TEST(ReaderFiles, ReplaceFileSwapsWholeFiles) {
  ScratchDir dir;
  dir.Write("A.TXT", "old");
  ASSERT_TRUE(ReplaceFile(dir.fs, "A.TXT", "new text").ok());
  EXPECT_EQ(dir.Read("A.TXT"), "new text");
  // The temporary file written beside the target must be gone after the rename.
  EXPECT_FALSE(dir.Exists("A.TXT.$$$"));
  EXPECT_FALSE(ReplaceFile(dir.fs, "NODIR\\A.TXT", "x").ok());
}

}  // namespace
}  // namespace kite::reader
