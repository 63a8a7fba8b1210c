/*
 * Checks the control file parser with small texts held in the code, so no file system is needed.
 * The first tests cover the line and access-column splitters alone; the later ones run whole texts
 * through ParseControlFile and look at the settings, the rows in file order, the lookups and the
 * number of warnings. Three tests share the kBoard text, so a changed row there can shift the
 * indexes and counts they expect. The last test covers the stricter area-table reader, which has
 * its own section rules.
 */
#include "msgbase/config/control_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kite::msgbase {
namespace {

// Each separator closes one value, so two in a row leave an empty value between them, and the
// space before a ';' leaves an empty last one. The limit of ten includes the keyword: of the
// eleven numbers after MENUS only 1 to 9 survive.
TEST(SplitKeywordLineTest, Cases) {
  struct Case {
    const char* name;
    const char* line;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"quoted value keeps its space", "SYSOPNAME 'Board Keeper'", {"SYSOPNAME", "Board Keeper"}},
      {"space ends a value", "SYSOPNAME Board Keeper", {"SYSOPNAME", "Board", "Keeper"}},
      {"two spaces give an empty value", "SCREENSIZE  43", {"SCREENSIZE", "", "43"}},
      {"comma separates", "LINKMSGAREA 3,7", {"LINKMSGAREA", "3", "7"}},
      {"comment ends the line", "ZONE 2 ; my zone", {"ZONE", "2", ""}},
      {"semicolon inside quotes is text", "ORIGIN 'a;b, c'", {"ORIGIN", "a;b, c"}},
      {"at most ten values",
       "MENUS 1 2 3 4 5 6 7 8 9 10 11",
       {"MENUS", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitKeywordLine(c.line), c.want);
  }
  // Index 1 is the first value after the keyword; its 100 characters are cut to 75.
  EXPECT_EQ(SplitKeywordLine("BBSNAME " + std::string(100, 'x'))[1].size(), 75u);
}

// Rows differ from keyword lines: leading spaces are skipped and a run of spaces separates once.
// With 8 columns, the eighth starts at "Read" and keeps its double inner space and its trailing
// space.
TEST(SplitRowTest, LastColumnTakesTheRest) {
  EXPECT_EQ(SplitRow("  1 R   10AB VP Y N 52 Read  messages ", 8),
            (std::vector<std::string>{"1", "R", "10AB", "VP", "Y", "N", "52", "Read  messages "}));
  // A short row is padded with empty strings up to the requested count, so callers can index each
  // column without checking the size.
  EXPECT_EQ(SplitRow("1 R", 4), (std::vector<std::string>{"1", "R", "", ""}));
}

// The valid form is a number up to 255, then optional capitals A to H. Lower-case letters, a digit
// after a letter, or a missing number fail the whole text, and no flags are kept from it.
TEST(ParseAccessSpecTest, Cases) {
  struct Case {
    const char* text;
    bool ok;
    int level;
    std::string flags;  // letters held
  };
  const Case kCases[] = {
      {"10", true, 10, ""},   {"20AC", true, 20, "AC"}, {"5HA", true, 5, "AH"},
      {"255", true, 255, ""}, {"256", false, 255, ""},  {"x", false, 255, ""},
      {"", false, 255, ""},   {"1A0", false, 255, ""},  {"10ab", false, 255, ""},
      {"AB", false, 255, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // A fresh spec has level 0, so the 255 expected from failing cases must have been written by
    // the parser.
    AccessSpec spec;
    EXPECT_EQ(ParseAccessSpec(c.text, &spec), c.ok);
    EXPECT_EQ(spec.level, c.level);
    std::string held;
    // Rebuilds the letters in index order, which is why "5HA" is expected back as "AH".
    for (int i = 0; i < 8; ++i) {
      if (spec.flags[i]) held.push_back(static_cast<char>('A' + i));
    }
    EXPECT_EQ(held, c.flags);
  }
}

TEST(ControlFileTest, KeywordsAndDefaults) {
  const ControlFile cf = ParseControlFile(
      "; a comment\r\n"
      ":label line\r\n"
      "x\r\n"
      "bbsname My Board\r\n"
      "SYSOPNAME 'Board Keeper'\r\n"
      "ZONE 2\r\n"
      "ZONE 3\r\n"
      "NET abc\r\n"
      "VXMS\r\n"
      "COLOR\r\n"
      "LOGLEVEL VERBOSE\r\n"
      "COMMENTNAME 'A name much longer than twenty'\r\n"
      "MENUS Main Files Messages\r\n"
      "ZIPEXTS ZIP ARCX\r\n"
      "MENUS Doors ; the fourth\r\n"
      "MENUS Chat,\r\n"
      "USERFILE K:\\users\\Users.kt3\r\n");
  const HostConfig& c = cf.config;
  // Without quotes the value ends at the first space, so "My Board" gives "My". The lower-case
  // keyword is accepted too.
  EXPECT_EQ(c.bbs_name, "My");
  EXPECT_EQ(c.sysop_name, "Board Keeper");
  // ZONE appears twice and the later line wins.
  EXPECT_EQ(c.zone, 3);
  // Text that is no number reads as 0 and replaces the default 9999, whereas NODE is not given and
  // keeps 99.
  EXPECT_EQ(c.net, 0);
  EXPECT_EQ(c.node, 99);
  EXPECT_TRUE(c.vxms);
  EXPECT_TRUE(c.color);
  EXPECT_TRUE(c.log_verbose);
  EXPECT_FALSE(c.use_lastreads);
  EXPECT_EQ(c.comment_name, "A name much longer t");
  EXPECT_EQ(c.menu_names[1], "Main");
  EXPECT_EQ(c.menu_names[3], "Messages");
  EXPECT_EQ(c.menu_names[4], "Doors");
  // "MENUS Doors ;" splits into "Doors" and an empty value. The empty one uses up no slot, so Chat
  // from the next line lands in slot 5 directly after Doors in slot 4.
  EXPECT_EQ(c.menu_names[5], "Chat");
  EXPECT_EQ(c.menu_names[6], "");
  EXPECT_EQ(c.zip_exts, (std::vector<std::string>{"ZIP", "ARC"}));
  EXPECT_EQ(c.user_file, "K:\\users\\Users.kt3");
  EXPECT_EQ(c.msg_path, "K:\\MESSAGE\\");
  EXPECT_EQ(c.origin, "The Not-Yet-Named BBS");
  EXPECT_EQ(c.days_to_del, 60);
  EXPECT_EQ(c.lock_baud, 255);
  EXPECT_EQ(c.menu_line_color, 3);
  // Cutting COMMENTNAME to 20 characters, cutting ARCX to ARC and reading "abc" as 0 are all
  // silent; warnings are kept for values that are refused or made strict.
  EXPECT_TRUE(cf.warnings.empty());
}

// Level settings err towards 255: 256 stored in a byte would wrap to 0, the lowest level. An
// unusable screen size falls back to the default 25, and rows with a number out of range are
// dropped.
TEST(ControlFileTest, UnsafeOrImpossibleValuesAreMadeStrictAndReported) {
  struct Case {
    const char* name;
    const char* text;
    std::function<bool(const ControlFile&)> check;
  };
  const Case kCases[] = {
      {"byte above 255 is 255, not 0", "KILLMSGACCESS 256\n",
       [](const ControlFile& cf) { return cf.config.kill_msg_access == 255; }},
      {"negative byte is 255", "READVALACCESS -1\n",
       [](const ControlFile& cf) { return cf.config.read_val_access == 255; }},
      {"screen size empty value", "SCREENSIZE  43\n",
       [](const ControlFile& cf) { return cf.config.screen_size == 25; }},
      {"screen size too big", "SCREENSIZE 61\n",
       [](const ControlFile& cf) { return cf.config.screen_size == 25; }},
      {"bad access column: sysop only", "MAINMENUTABLE\n1 G 1X A N N 1 Bye\nENDMAINMENUTABLE\n",
       [](const ControlFile& cf) {
         // X is not one of the flags A to H, so the access column fails. The row stays in the
         // table but now asks for level 255.
         return cf.menus.size() == 1 && cf.menus[0].access.level == 255;
       }},
      {"missing END keeps the rows", "ACCESSTABLE\n10 New 0 0 1 30\n20 Old 0 0 1 60\n",
       [](const ControlFile& cf) { return cf.access.size() == 2; }},
      {"area above 200 refused", "AREATABLE\n201 X X C:\\X E N N 0 0\nENDAREATABLE\n",
       [](const ControlFile& cf) { return cf.areas.empty(); }},
      {"conference above 188 refused",
       "CONFERENCETABLE\n189 Big 0 0 0 W 0 B 0\nENDCONFERENCETABLE\n",
       [](const ControlFile& cf) { return cf.conferences.empty(); }},
      {"vote above 11 refused", "VOTETABLE\n12 Poll N x y\nENDVOTETABLE\n",
       [](const ControlFile& cf) { return cf.votes.empty(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ControlFile cf = ParseControlFile(c.text);
    EXPECT_TRUE(c.check(cf));
    // Exactly one warning per case, so a problem must be neither silent nor reported twice.
    EXPECT_EQ(cf.warnings.size(), 1u);
  }
  // 60 is the largest screen size accepted; 61 is refused in the cases above.
  EXPECT_TRUE(ParseControlFile("SCREENSIZE 60\n").warnings.empty());
  EXPECT_EQ(ParseControlFile("SCREENSIZE 43\n").config.screen_size, 43);
}

// The order of sections matters. DESCTABLE, CON2TABLE, CON3TABLE, OPTIONTABLE and LINKMSGAREA
// change rows that were read before them, and one LINKMSGAREA line is deliberately placed ahead of
// its conference. QUIT stands before DIRTABLE to show that reading stops there.
constexpr char kBoard[] =
    "MAINMENUTABLE\n"
    "; comment inside a section\n"
    "1 R 10AB VP Y N 52 Read messages in this area\n"
    "1 G 0 A N N 1 Goodbye\n"
    "1 N 0 U N N 14 New user info\n"
    "1 N 0 A N N 13 Welcome\n"
    "1 W 0 A N N 10 Old who\n"
    "1 W 0 A N N 151 Who is on\n"
    ":1 X 0 A N N 19 colon row\n"
    "ENDMAINMENUTABLE\n"
    "LINKMSGAREA 3 7\n"
    "AREATABLE\n"
    "1 GENERAL General_Chat c:\\msg\\gen E Y N 0 100\n"
    "2 INTL Intl_Echo c:\\msg\\intl I B N 20AB 50\n"
    "3 NET Netmail c:\\msg\\net N N N 0 0\n"
    "1 GENERAL2 Second_One c:\\msg\\gen2 Q N N 0 0\n"
    "ENDAREATABLE \n"
    "ENDAREATABLE\n"
    "DESCTABLE\n"
    "1 The first   description\n"
    "9 nowhere\n"
    "ENDDESCTABLE\n"
    "CONFERENCETABLE\n"
    "1 Main 1 0 0 WELCOME 2 BULL 3\n"
    "3 Tech 0 2 20C TWEL 0 TBUL 0\n"
    "ENDCONFERENCETABLE\n"
    "CON2TABLE\n"
    "3 Sig Op TECHMENU TECHHELP extra\n"
    "ENDCON2TABLE\n"
    "CON3TABLE\n"
    "3 All about tech\n"
    "ENDCON3TABLE\n"
    "LINKMSGAREA 3 7\n"
    "LINKMSGAREA 3 0\n"
    "LINKMSGAREA 4 1\n"
    "ACCESSTABLE\n"
    "10 Newcomer 0 0 1 30\n"
    "50 Regular 10 20 1 60 FAREAS.TXT\n"
    "50 Second 0 0 1 99\n"
    "255 Sysop 0 0 1 255\n"
    "ENDACCESSTABLE\n"
    "VOTETABLE\n"
    "1 Colour Y vote1.txt Best colour?\n"
    "ENDVOTETABLE\n"
    "OPTIONTABLE\n"
    "1 1 Red\n"
    "1 10 Blue sky\n"
    "1 0 Zero\n"
    "1 11 Eleven\n"
    "ENDOPTIONTABLE\n"
    "DOORTABLE\n"
    "t 10 e tw.bat Trade Wars\n"
    "ENDDOORTABLE\n"
    "PROTOCOLTABLE\n"
    "z Zmodem B 1.05 Zmodem batch\n"
    "x Xmodem N abc Xmodem\n"
    "ENDPROTOCOLTABLE\n"
    "QUIT\n"
    "DIRTABLE\n"
    "1 1 U c:\\up\n"
    "ENDDIRTABLE\n";

TEST(ControlFileTest, TablesAndModifiers) {
  const ControlFile cf = ParseControlFile(kBoard);
  // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
  // table. The comment line inside the section is not among the seven rows.
  ASSERT_EQ(cf.menus.size(), 7u);
  const MenuEntry& r = cf.menus[0];
  EXPECT_EQ(r.menu, 1);
  EXPECT_EQ(r.key, 'R');
  EXPECT_EQ(r.audience, Audience::kValidated);
  EXPECT_TRUE(r.pause);
  EXPECT_TRUE(r.post_ratio_check);
  EXPECT_FALSE(r.upload_ratio_check);
  EXPECT_EQ(r.access.level, 10);
  EXPECT_TRUE(r.access.flags[0] && r.access.flags[1] && !r.access.flags[2]);
  EXPECT_EQ(r.command, 52);
  EXPECT_EQ(r.description, "Read messages in this area");
  EXPECT_EQ(cf.menus[6].menu, 0);  // the ':' row is a row, its number not a number

  // ENDAREATABLE with a trailing space did not end the section: it became a row
  // numbered 0 and was refused.
  ASSERT_EQ(cf.areas.size(), 4u);
  EXPECT_EQ(cf.areas[0].name, "General Chat");
  EXPECT_EQ(cf.areas[0].path, "C:\\MSG\\GEN");
  EXPECT_EQ(cf.areas[0].description, "The first   description");
  EXPECT_EQ(cf.areas[3].description, "");  // DESCTABLE changes the first row only
  EXPECT_EQ(cf.areas[1].kind, kAreaKindEcho);
  EXPECT_TRUE(cf.areas[1].international);
  EXPECT_TRUE(cf.areas[1].private_allowed() && cf.areas[1].alias_allowed());
  EXPECT_EQ(cf.areas[2].kind, kAreaKindNet);
  EXPECT_EQ(cf.areas[3].kind, kAreaKindEcho);        // unknown kind letter
  // Number 1 belongs to rows 0 and 3. The lookup returns row 3, whose description is empty, while
  // the DESCTABLE text went to row 0.
  EXPECT_EQ(cf.FindArea(1)->base_name, "GENERAL2");  // the last row wins

  ASSERT_EQ(cf.conferences.size(), 2u);
  // A nonzero first area starts the conference's area list. Tech has first area 0, so its list
  // begins empty and receives only 7 from LINKMSGAREA; the line with area 0 adds nothing.
  EXPECT_EQ(cf.conferences[0].areas, (std::vector<uint8_t>{1}));
  EXPECT_EQ(cf.conferences[0].sigop, "None");
  const ConferenceEntry* tech = cf.FindConference(3);
  ASSERT_NE(tech, nullptr);
  EXPECT_EQ(tech->areas, (std::vector<uint8_t>{7}));  // the early LINKMSGAREA did nothing
  EXPECT_EQ(tech->sigop, "Sig");
  // A space inside the sigop name moves the columns along: "Sig" fills sigop, "Op" becomes the
  // menu file, and the last column takes what is left.
  EXPECT_EQ(tech->menu_file, "Op");
  EXPECT_EQ(tech->help_file, "TECHMENU TECHHELP extra");
  EXPECT_EQ(tech->description, "All about tech");
  EXPECT_TRUE(tech->access.flags[2]);

  const VoteEntry* vote = cf.FindVote(1);
  ASSERT_NE(vote, nullptr);
  EXPECT_TRUE(vote->mandatory);
  // Answers are indexed by their option number from 1 to 10; the kBoard options numbered 0 and 11
  // fall outside that range.
  EXPECT_EQ(vote->answers[1], "Red");
  EXPECT_EQ(vote->answers[10], "Blue sky");
  EXPECT_EQ(vote->description, "Best colour?");

  ASSERT_NE(cf.FindDoor('T'), nullptr);
  EXPECT_EQ(cf.FindDoor('t')->mode, 'E');
  const ProtocolEntry* z = cf.FindProtocol('Z');
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(z->batch && z->bidirectional);
  EXPECT_DOUBLE_EQ(z->efficiency, 1.05);
  EXPECT_EQ(cf.FindProtocol('X')->efficiency, 0);
  EXPECT_TRUE(cf.dirs.empty());  // after QUIT
  // The stray row: its empty access column and its area number 0.
  EXPECT_EQ(cf.warnings.size(), 2u);
}

// A repeated section starts its table afresh instead of appending, so only the row from the second
// COMPTABLE remains.
TEST(ControlFileTest, LaterSectionReplacesEarlierTable) {
  const ControlFile cf = ParseControlFile(
      "COMPTABLE\n1 IBM PC\n2 Amiga\nENDCOMPTABLE\nCOMPTABLE\n3 Atari ST\nENDCOMPTABLE\n");
  ASSERT_EQ(cf.computers.size(), 1u);
  EXPECT_EQ(cf.computers[0].name, "Atari ST");
}

// The audience test comes first, then the last remaining row wins. Level and flags play no part:
// key R is found although its row asks for 10AB.
TEST(ControlFileTest, MenuLookups) {
  const ControlFile cf = ParseControlFile(kBoard);
  struct Case {
    const char* name;
    char key;
    bool validated;
    int want_command;  // 0: none
  };
  const Case kCases[] = {
      {"later row wins", 'W', true, 151},
      {"lower case key", 'w', true, 151},
      {"U then A: the later A row for unvalidated", 'N', false, 13},
      {"validated never gets a U row", 'N', true, 13},
      {"V row hidden from unvalidated", 'R', false, 0},
      {"V row for validated", 'R', true, 52},
      {"unknown key", 'Q', true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const MenuEntry* e = cf.FindMenuEntry(1, c.key, c.validated);
    EXPECT_EQ(e ? e->command : 0, c.want_command);
  }
  // The same two rows for N in the opposite order: an unvalidated caller now gets the later U row,
  // 14, while a validated one skips it and gets 13.
  const ControlFile uv = ParseControlFile(
      "MAINMENUTABLE\n1 N 0 A N N 13 All\n1 N 0 U N N 14 Unval\nENDMAINMENUTABLE\n");
  EXPECT_EQ(uv.FindMenuEntry(1, 'N', false)->command, 14);
  EXPECT_EQ(uv.FindMenuEntry(1, 'N', true)->command, 13);
}

TEST(ControlFileTest, ApplicableAccessRow) {
  const ControlFile cf = ParseControlFile(kBoard);
  struct Case {
    int level;
    int want_limit;
  };
  // The rows have levels 10, 50, 50 and 255. Level 49 falls back to row 10 with limit 30; level 50
  // takes the first of the equal rows, 60 and not 99; below 10 no row qualifies and the limit is
  // 0.
  const Case kCases[] = {{0, 0}, {9, 0}, {10, 30}, {49, 30}, {50, 60}, {254, 60}, {255, 255}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(cf.ApplicableAccess(c.level).time_limit, c.want_limit);
  }
  EXPECT_EQ(cf.ApplicableAccess(60).file_area_list_file, "FAREAS.TXT");
}

// Unlike ParseControlFile, this reader ignores the lower-case section and reads on past QUIT, and
// its second AREATABLE adds to the first.
TEST(ReaderAreaTableTest, PlainLevelsAndExactSectionLines) {
  std::vector<std::string> warnings;
  const AreaTable areas = ParseReaderAreaTable(
      "areatable\n9 NO No c:\\no E N N 0 0\nendareatable\n"
      "AREATABLE\n"
      "1 GEN General c:\\gen E N N 10 0\n"
      "2 SYS Sysop c:\\sys E N N 20AB 0\n"
      "ENDAREATABLE\n"
      "QUIT\n"
      "AREATABLE\n3 LATE Late c:\\late E N N 0 0\nENDAREATABLE\n",
      &warnings);
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].access.level, 10);
  // Here 20AB is not level 20 with flags: the letters make the column invalid, which gives 255 and
  // the single warning counted below.
  EXPECT_EQ(areas[1].access.level, 255);
  EXPECT_EQ(areas[2].base_name, "LATE");
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace kite::msgbase
