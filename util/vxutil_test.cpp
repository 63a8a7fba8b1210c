/*
 * Checks the message-base utility from its verbs down to the bytes of its high-water-mark file.
 * The fixture tests hand a word list to Run, then compare the exit code, the text in Output and
 * the files in fs_. Output holds the text of the latest Run only, so its checks must come before
 * the next Run. The CommandLineTest cases call the verb and option lookups directly and need no
 * areas or files. Marks are tested both through HIMARK and SETMARK and by direct calls on the same
 * directory.
 */
#include "util/vxutil.h"

#include <gtest/gtest.h>

#include "util/command_line.h"
#include "util/himark.h"
#include "util/verb.h"
#include "util/testing/util_fixture.h"

namespace kite::util {
namespace {

class VxutilTest : public testing::UtilFixture {};

// Its three newlines are the 3 in the line count of the help test, so a change here changes that
// sum too.
constexpr const char* kBanner = "VX-Util\nBy Larkspur\n\n";

TEST_F(VxutilTest, NoArgumentsPrintsTheHelpText) {
  EXPECT_EQ(Run({}), 0);
  const std::string& out = Output();
  ASSERT_TRUE(out.starts_with(std::string(kBanner) + "VX-Util Help\n\n\nVXUTIL IMPORT\n"));
  EXPECT_NE(out.find("\n         /F <filename> Log areas with new messages to <filename>\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n        */N n m        Save first \"n\" messages; save \"m\" total "
                     "messages\n\nVXUTIL KILLOLD                   <VX Area Tag>\n"),
            std::string::npos);
  EXPECT_NE(out.find("messages more than xxx days old\n\n\nVXUTIL HIMARK                    "
                     "<VX Area Tag>\n\nVXUTIL SETMARK"),
            std::string::npos);
  // Pins the end of the help text: a verb added after RETOSS fails here as well as in the line
  // count.
  EXPECT_TRUE(
      out.ends_with("VXUTIL LISTAREAS\nVXUTIL CHECKMESSAGES             <VX Area Tag>\n\n"
                    "VXUTIL NETMAIL                   Send netmail through the links or the "
                    "-UPLINK\n"
                    "VXUTIL RETOSS                    [<VX Area Tag>] Store mail held in BADMAIL "
                    "for a full area\n"));
  EXPECT_NE(out.find("VXUTIL IMPORTFIDO <FidoAreaPath> <VX Area Tag>\n"
                     "         /F            Copy over the messages the area holds\n"
                     "         /E            Export the copies (the high-water mark stays)\n"
                     "VXUTIL BENCHMARK"),
            std::string::npos);
  // 41 help lines after the banner, the netmail and re-toss verbs and IMPORTFIDO's two
  // switches.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3 + 41 + 2 + 2);
}

TEST_F(VxutilTest, UnknownVerbPrintsHelpAndFails) {
  EXPECT_EQ(Run({"SHOWX"}), 1);
  EXPECT_NE(Output().find("VX-Util Help"), std::string::npos);
}

TEST_F(VxutilTest, MissingAreasBbsIsARuntimeError) {
  ASSERT_TRUE(fs_.Remove("AREAS.BBS").ok());
  EXPECT_NE(Run({"LISTAREAS"}), 0);
  EXPECT_NE(Output().find("Run-time error"), std::string::npos);
}

// PACK and PACKALL are both verbs, so a lookup by prefix would be ambiguous; SHOWX shows that
// extra letters are not ignored either.
TEST(CommandLineTest, VerbsAreWholeWordsInAnyCase) {
  struct Case {
    const char* word;
    const char* verb;  // nullptr: no verb
  } cases[] = {
      {"show", "SHOW"},          {"SHOW", "SHOW"},
      {"ShowSeenBy", "SHOWSEENBY"}, {"SHOWX", nullptr},
      {"TOSSPACKET", nullptr},   {"killoldarcmail", "KILLOLDARCMAIL"},
      {"PACK", "PACK"},          {"packall", "PACKALL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const VerbEntry* v = FindVerb(c.word);
    if (c.verb == nullptr) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->name, c.verb);
    }
  }
}

TEST(CommandLineTest, EveryVerbOfTheTableIsFoundByItsOwnName) {
  for (const VerbEntry& v : VerbTable()) {
    SCOPED_TRACE(std::string(v.name));
    // Compares addresses, so FindVerb must return the table's own entry, not a copy, and VerbTable
    // must give the same storage on each call.
    EXPECT_EQ(FindVerb(v.name), &v);
    EXPECT_TRUE(v.help.starts_with("VXUTIL " + std::string(v.name)));
  }
}

// An absent option gives nullopt, while one without a value gives an empty string. A following
// word that starts with a slash is not taken as the value, and values come back in upper case.
TEST(CommandLineTest, OptionSearch) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* name;
    Args args;
    std::optional<std::string> want;
  } cases[] = {
      {"absent", {"PACK", "GENERAL"}, std::nullopt},
      {"with value", {"PACK", "GENERAL", "/d", "12"}, "12"},
      {"at the end", {"PACK", "GENERAL", "/D"}, ""},
      {"followed by an option", {"PACK", "/D", "/K"}, ""},
      {"last one counts", {"PACK", "/D", "5", "/D", "abc"}, "ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindOption(c.args, "/D"), c.want);
  }
  EXPECT_EQ(OptionNumber(""), 0);
  EXPECT_EQ(OptionNumber("  42"), 42);
  // Trailing letters void the whole number: the result is 0, not 12.
  EXPECT_EQ(OptionNumber("12abc"), 0);
}

// HIMARK moves the mark to the last message: with three posted it prints 0, then 3. SETMARK then
// lowers it to 2 and prints nothing but the banner.
TEST_F(VxutilTest, HimarkPrintsOldThenNewMark) {
  for (int i = 0; i < 3; ++i) Post("general", "s", "t\r");
  ASSERT_EQ(Run({"HIMARK", "general"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) + "0\n3\n");
  ASSERT_EQ(Run({"setmark", "GENERAL", "2"}), 0);
  EXPECT_EQ(Output(), kBanner);
  EXPECT_EQ(*GetHighMark(fs_, "C:\\MSG\\", "General"), 2);
}

TEST_F(VxutilTest, HighMarkFileLayout) {
  ASSERT_TRUE(SetHighMark(fs_, "C:\\MSG\\", "comp.lang", 300).ok());
  ASSERT_TRUE(SetHighMark(fs_, "C:\\MSG\\", "TECH", -2).ok());
  ASSERT_TRUE(SetHighMark(fs_, "C:\\MSG\\", "COMP.LANG", 7).ok());
  auto bytes = fs_.ReadFile("C:\\MSG\\HIMARK.DAT");
  ASSERT_TRUE(bytes.ok());
  // A record is 23 bytes: a length byte, the name zero-filled to 20 bytes, and a signed 16-bit
  // mark, low byte first, so -2 is FE FF. Names are stored in upper case with dots as dollar
  // signs, which is why the third call overwrites the first record and 300 becomes 7. The length
  // byte is a literal of its own because the C after it would be read as another hex digit.
  std::string want = std::string(
                         "\x09"
                         "COMP$LANG",
                         10) +
                     std::string(11, '\0') + std::string("\x07\x00", 2) +
                     std::string("\x04TECH", 5) + std::string(16, '\0') +
                     std::string("\xFE\xFF", 2);
  EXPECT_EQ(*bytes, want);
  // Asking for an unknown area adds a record with mark 0, so the file grows from two records to
  // three.
  EXPECT_EQ(*GetHighMark(fs_, "C:\\MSG\\", "NEW"), 0);
  EXPECT_EQ(fs_.ReadFile("C:\\MSG\\HIMARK.DAT")->size(), 3 * kHighMarkRecordSize);
}

TEST_F(VxutilTest, ListAreas) {
  ASSERT_EQ(Run({"LISTAREAS"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "GENERAL           100/5 100/7\n"
                          "TECH              171/205 171/206\n");
}

TEST_F(VxutilTest, MarkVerbsNeedATag) {
  EXPECT_EQ(Run({"HIMARK"}), 1);
  EXPECT_NE(Output().find("HIMARK needs a VX area tag."), std::string::npos);
  EXPECT_EQ(Run({"SETMARK", "/X"}), 1);
  // An option is not taken as the tag; going on with an empty tag would leave a file with this
  // bare name.
  EXPECT_FALSE(fs_.Exists("C:\\MSG\\.IDX"));
  EXPECT_FALSE(fs_.Exists("C:\\MSG\\HIMARK.DAT"));
}

TEST_F(VxutilTest, AMistypedTagIsRefusedAndMakesNoArea) {
  // Looking and changing verbs alike: a tag neither in AREAS.BBS nor on disk.
  for (const char* verb : {"COUNT", "SCAN", "SHOW", "HIMARK", "PACK", "KILLOLD"}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(Run({verb, "GENRAL", "1"}), 1);
    EXPECT_NE(Output().find("No VX area GENRAL: it is not in AREAS.BBS and has no files in "),
              std::string::npos)
        << Output();
    EXPECT_FALSE(fs_.Exists("C:\\MSG\\GENRAL.IDX"));
    EXPECT_FALSE(fs_.Exists("C:\\MSG\\GENRAL.BDY"));
  }
  // An area of AREAS.BBS without files yet, and one with files but no line there
  // (made by IMPORTFIDO, say), are areas.
  EXPECT_EQ(Run({"COUNT", "tech"}), 0);
  EXPECT_NE(Output().find("0 undeleted messages present."), std::string::npos);
  // An empty index file is enough to make the tag known, even without a BDY file.
  ASSERT_TRUE(fs_.WriteFile("C:\\MSG\\OLDBASE.IDX", "").ok());
  EXPECT_EQ(Run({"COUNT", "OLDBASE"}), 0) << Output();
}

TEST_F(VxutilTest, EveryVerbOfTheTableIsAvailable) {
  for (const VerbEntry& v : VerbTable()) {
    SCOPED_TRACE(std::string(v.name));
    // The exit code is not checked, so a verb may refuse these arguments and still pass. The verbs
    // run in table order on the same files, each seeing what the earlier ones left.
    Run({std::string(v.name), "GENERAL", "1", "100/5"});
    EXPECT_EQ(Output().find("is not available in this version."), std::string::npos);
    EXPECT_EQ(Output().find("Run-time error"), std::string::npos) << Output();
  }
}

}  // namespace
}  // namespace kite::util
