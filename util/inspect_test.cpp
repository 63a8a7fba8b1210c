// The inspection and conversion verbs: SCAN, DUMP, SHOW, COUNT, DELETE,
// SHOWSEENBY, ADDPATH, IMPORTFIDO, IMPORTALL, BENCHMARK.
#include "util/inspect.h"

#include <gtest/gtest.h>

#include "msgbase/fido/fido_message.h"
#include "util/himark.h"
#include "util/testing/util_fixture.h"

namespace kite::util {
namespace {

// Exact comparisons of Output() must start with this, since it holds all that the last Run printed
// and nothing from earlier runs.
constexpr const char* kBanner = "VX-Util\nBy Larkspur\n\n";

class InspectTest : public testing::UtilFixture {
 public:
  int PostFrom(const std::string& tag, const std::string& from, const std::string& subject,
               const std::string& text) {
    return PostAs(tag, from, subject, "01 Jan 26  11:00:00", text);
  }
  uint64_t FileSize(const std::string& path) {
    auto b = fs_.ReadFile(path);
    return b.ok() ? b->size() : 0;
  }
  // Writes message n of a Fido directory; numbers the caller skips stay absent. It returns void
  // because ASSERT_TRUE does a bare return, which ends this helper but not the calling test.
  // MakeDir is repeated for each message, so it has to succeed on a directory that already exists.
  void FidoMessage(const std::string& dir, int n, const std::string& from,
                   const std::string& subject, const std::string& text) {
    msgbase::MessageHeader h;
    h.from = from;
    h.to = "All";
    h.subject = subject;
    h.date = "05 Feb 26  09:00:00";
    ASSERT_TRUE(fs_.MakeDir(dir).ok());
    ASSERT_TRUE(
        msgbase::WriteFidoRawMessage(fs_, msgbase::FidoMessagePath(dir, n), h, text).ok());
  }
};

// Checks the two text rules without a board. The line cases sit on both sides of the limit: "
// ---" has its marker at offset 3 and is hidden, "    ---" at offset 4 and is shown.
TEST(InspectRulesTest, NameSuffixesAndDisplayLines) {
  EXPECT_EQ(StripNameSuffix("JOHN SMITH OF ACME"), "JOHN SMITH");
  EXPECT_EQ(StripNameSuffix("John Smith of Acme"), "John Smith");
  // " AT " is found, then " @ ", which decides: the last marker in that order.
  EXPECT_EQ(StripNameSuffix("Ann @ Home at Work"), "Ann");
  EXPECT_EQ(StripNameSuffix("Plain Name"), "Plain Name");
  struct Case {
    const char* line;
    bool shown;
  } cases[] = {
      {"\x01MSGID: 1:2/3 abc", false}, {" * Origin: Home (100/9)", false},
      {"SEEN-BY: 100/1", false},       {"seen_by: 1/1", false},
      {"\x01PATH: 100/9", false},      {"AREA:GENERAL", false},
      {"--- GoldED", false},           {"The PATH is long", true},
      {"   ---", false},               {"    ---", true},
      {"Hello there", true},           {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsDisplayLine(c.line), c.shown);
  }
}

// The expected rows fix the column widths: the 20-letter name is cut to 15, the 19-character date
// to 18, which drops its last digit, and the long subject to 17. A deleted message keeps its row
// and number.
TEST_F(InspectTest, ScanListsHeadersWithNamesCutAndDeletedNumbers) {
  PostFrom("GENERAL", "JOHN SMITH OF ACME", "Hello", "Hi\r");
  PostFrom("GENERAL", "Abcdefghijklmnopqrst", "A subject longer than seventeen", "x\r");
  PostFrom("GENERAL", "Third", "Gone", "x\r");
  ASSERT_EQ(Run({"DELETE", "GENERAL", "3"}), 0);
  ASSERT_EQ(Run({"scan", "general"}), 0);
  EXPECT_EQ(Output(),
            std::string(kBanner) +
                "Num  From             To               Date                Subject             \n"
                "---  ---------------  ---------------  ------------------  --------------------\n"
                "  1  JOHN SMITH       All              01 Jan 26  11:00:0  Hello            \n"
                "  2  Abcdefghijklmno  All              01 Jan 26  11:00:0  A subject longer \n"
                "  3  DELETED                                                                \n");
}

TEST_F(InspectTest, DumpHidesControlLinesAndShowKeepsThem) {
  // Six of these eight lines have a marker within their first 4 characters, so DUMP prints two.
  // "The PATH shows here" survives because its marker starts at offset 4.
  PostFrom("GENERAL", "Ann", "Topic",
           "AREA:GENERAL\r\x01MSGID: 100/9 1\rFirst line\rThe PATH shows here\r--- tear\r"
           " * Origin: Home (100/9)\rSEEN-BY: 100/1\r\x01PATH: 100/9\r");
  ASSERT_EQ(Run({"DUMP", "GENERAL"}), 0);
  const std::string head =
      "    Num: 1\n   Date: 01 Jan 26  11:00:00\n   From: Ann\n     To: All\nSubject: Topic\n" +
      std::string(37, '-') + "\n";
  EXPECT_EQ(Output(), kBanner + head + "First line\nThe PATH shows here\n");
  ASSERT_EQ(Run({"SHOW", "GENERAL", "1"}), 0);
  EXPECT_EQ(Output(), kBanner + head +
                          "AREA:GENERAL\n\x01MSGID: 100/9 1\nFirst line\nThe PATH shows here\n"
                          "--- tear\n * Origin: Home (100/9)\nSEEN-BY: 100/1\n\x01PATH: 100/9\n");
  // A number past the end shows as deleted.
  ASSERT_EQ(Run({"SHOW", "GENERAL", "9"}), 0);
  EXPECT_NE(Output().find("   From: DELETED\n"), std::string::npos);
}

TEST_F(InspectTest, CountAfterDeleteAndDeleteBeyondTheEndIsRefused) {
  for (int i = 0; i < 5; ++i) Post("GENERAL", "s", "t\r");
  ASSERT_EQ(Run({"COUNT", "GENERAL"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) + "5 undeleted messages present.\n");
  ASSERT_EQ(Run({"DELETE", "GENERAL", "2"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) + "2\n");
  EXPECT_EQ(Record("GENERAL", 2), msgbase::VxIndexRecord());  // a zero record
  // The count falls to 4 while the area still ends at 5, as the range in the refusals below shows.
  ASSERT_EQ(Run({"COUNT", "GENERAL"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) + "4 undeleted messages present.\n");

  // Taken after the valid delete; a write past the end would lengthen the index.
  const uint64_t idx = FileSize("C:\\MSG\\GENERAL.IDX");
  // One past the end, far past it, below the first and not a number: all get the same refusal and
  // exit code 1.
  for (const char* n : {"6", "30000", "0", "x"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Run({"DELETE", "GENERAL", n}), 1);
    EXPECT_NE(Output().find("is not in area GENERAL (its messages are 1 to 5)."),
              std::string::npos);
    EXPECT_EQ(FileSize("C:\\MSG\\GENERAL.IDX"), idx);
  }
  EXPECT_EQ(Run({"DELETE", "GENERAL"}), 1);
  EXPECT_NE(Output().find("DELETE needs a message number."), std::string::npos);
}

// The first run prints the addresses in order and stores them back: SEEN-BY 200/1 100/5 becomes
// 100/5 200/1 in a ^A line after PATH. Further runs must print the same and leave the size of the
// body file alone.
TEST_F(InspectTest, ShowSeenBySortsStoresOnceAndDoesNotGrowTheBody) {
  PostFrom("GENERAL", "Ann", "s", "Hello\rSEEN-BY: 200/1 100/5\r\x01PATH: 200/1\r");
  ASSERT_EQ(Run({"SHOWSEENBY", "GENERAL", "1"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) + "100/5 200/1 \n");
  EXPECT_EQ(Body("GENERAL", 1), "Hello\r\x01PATH: 200/1\r\x01SEEN-BY: 100/5 200/1\r");
  // Measured after the first run, which changes the stored text; only the repeats are held to this
  // size.
  const uint64_t body = FileSize("C:\\MSG\\GENERAL.BDY");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Run({"SHOWSEENBY", "GENERAL", "1"}), 0);
  EXPECT_EQ(FileSize("C:\\MSG\\GENERAL.BDY"), body);
  EXPECT_EQ(Output(), std::string(kBanner) + "100/5 200/1 \n");
}

TEST_F(InspectTest, AddPathAppendsAndRefusesBadInput) {
  PostFrom("GENERAL", "Ann", "s", "Hello\r\x01PATH: 200/1\r");
  // Message 2 is there to be deleted. Below, 2 is in range but deleted and 7 is beyond the end, so
  // both kinds of refusal are reached.
  Post("GENERAL", "s", "t\r");
  ASSERT_EQ(Run({"DELETE", "GENERAL", "2"}), 0);
  ASSERT_EQ(Run({"ADDPATH", "GENERAL", "1", "100/9"}), 0);
  EXPECT_EQ(Body("GENERAL", 1), "Hello\r\x01PATH: 200/1 100/9\r");
  EXPECT_EQ(Record("GENERAL", 1).subject, "s");
  EXPECT_EQ(Run({"ADDPATH", "GENERAL", "1", "nonsense"}), 1);
  EXPECT_NE(Output().find("ADDPATH needs an address net/node"), std::string::npos);
  EXPECT_EQ(Run({"ADDPATH", "GENERAL", "2", "100/9"}), 1);
  EXPECT_NE(Output().find("Message 2 of area GENERAL is deleted."), std::string::npos);
  EXPECT_EQ(Run({"ADDPATH", "GENERAL", "7", "100/9"}), 1);
}

TEST_F(InspectTest, ImportFidoSkipsConfmailKeepsGapsAndWholeTexts) {
  std::string long_text;
  // The 150 lines come to 10 * 7 + 90 * 8 + 50 * 9 = 1240 bytes, which have to be stored without a
  // cut.
  for (int i = 0; i < 150; ++i) long_text += "Line " + std::to_string(i) + "\r";
  FidoMessage("C:\\FIDO\\GENERAL", 1, "Ann", "One", long_text);
  FidoMessage("C:\\FIDO\\GENERAL", 2, "ConfMail 4.0", "Scanned", "Report\r");
  // Number 3 is never written. The new numbers become 1, 0, 2, 3: Ann at VX 1, the report nowhere,
  // the gap at VX 2 as deleted and Bob at VX 3.
  FidoMessage("C:\\FIDO\\GENERAL", 4, "Bob", "Four", "Four\r");
  ASSERT_EQ(Run({"IMPORTFIDO", "C:\\FIDO\\GENERAL", "GENERAL"}), 0);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "Fido message area: C:\\FIDO\\GENERAL\n"
                          "Importing fido messages 1-4 into VX area: GENERAL\n"
                          "VXMS: 2 Ignored \n"
                          "Imported 2 messages into GENERAL (1 missing as deleted, 1 CONFMAIL "
                          "reports left out, 0 cut).\n"
                          "High-water mark of GENERAL set to 3: the imported messages are not "
                          "exported again (give /E to export them).\n");
  EXPECT_EQ(Highest("GENERAL"), 3);
  EXPECT_EQ(Record("GENERAL", 1).from, "Ann");
  EXPECT_EQ(Body("GENERAL", 1), long_text);  // all 150 lines
  EXPECT_TRUE(Record("GENERAL", 2).IsDeleted());
  EXPECT_EQ(Record("GENERAL", 3).subject, "Four");
  EXPECT_EQ(Body("GENERAL", 3), "Four\r");

  // A second copy would number over them: refused unless /F.
  ASSERT_EQ(Run({"IMPORTFIDO", "C:\\FIDO\\GENERAL", "GENERAL"}), 1);
  EXPECT_NE(Output().find("VX area GENERAL already holds 3 messages; IMPORTFIDO numbers from 1 "
                          "and would overwrite them (give /F to do so)."),
            std::string::npos);
  EXPECT_EQ(Highest("GENERAL"), 3);
  // Numbering starts at 1 again, so the copy lands on the same three numbers rather than after
  // them.
  ASSERT_EQ(Run({"IMPORTFIDO", "C:\\FIDO\\GENERAL", "GENERAL", "/F"}), 0);
  EXPECT_EQ(Highest("GENERAL"), 3);
  EXPECT_EQ(Record("GENERAL", 3).subject, "Four");
}

// Message 1 holding a tosser's high-water mark is no mail; the same subject
// further on is somebody's message.
TEST_F(InspectTest, ImportFidoLeavesOutTheHighWaterMarkOfMessageOne) {
  // The subject matches after upper-casing, and number 1 makes it a marker; message 3 has the same
  // subject but fails the number test. So Fido 2 becomes VX 1 and Fido 3 becomes VX 2.
  FidoMessage("C:\\FIDO\\GENERAL", 1, "CrashMail II", "HighWater mark", "");
  FidoMessage("C:\\FIDO\\GENERAL", 2, "Ann", "One", "One\r");
  FidoMessage("C:\\FIDO\\GENERAL", 3, "Bob", "Highwater mark", "Talk about floods\r");
  ASSERT_EQ(Run({"IMPORTFIDO", "C:\\FIDO\\GENERAL", "GENERAL"}), 0);
  EXPECT_NE(Output().find("FIDO: 1 is a tosser's high-water mark, not a message: left out\n"),
            std::string::npos)
      << Output();
  EXPECT_EQ(Highest("GENERAL"), 2);
  EXPECT_EQ(Record("GENERAL", 1).subject, "One");
  EXPECT_EQ(Record("GENERAL", 2).from, "Bob");
  EXPECT_EQ(Body("GENERAL", 2), "Talk about floods\r");
}

// The report at 1 takes no number, so Fido 2 and 3 become VX 1 and 2. The link from 2 to 3 must
// arrive as 1 to 2, and the one from 3 back to 2 as 2 to 1. Copied unchanged, the first would
// point past the end and the second at its own message.
TEST_F(InspectTest, ImportFidoCarriesReplyLinksToTheNewNumbers) {
  FidoMessage("C:\\FIDO\\TECH", 1, "ConfMail", "Report", "r\r");
  FidoMessage("C:\\FIDO\\TECH", 2, "Ann", "Q", "q\r");
  FidoMessage("C:\\FIDO\\TECH", 3, "Bob", "Re: Q", "a\r");
  // FidoMessage sets no links, so they are patched into the stored headers; each tuple is number,
  // reply_to, next_reply.
  for (auto [n, reply_to, next] : {std::tuple{2, 0, 3}, std::tuple{3, 2, 0}}) {
    ASSERT_TRUE(msgbase::RewriteFidoHeader(fs_, msgbase::FidoMessagePath("C:\\FIDO\\TECH", n),
                                           [&](msgbase::FidoMsgHeader& h) {
                                             h.reply_to = static_cast<int16_t>(reply_to);
                                             h.next_reply = static_cast<int16_t>(next);
                                             return Status::OK();
                                           })
                    .ok());
  }
  ASSERT_EQ(Run({"IMPORTFIDO", "C:\\FIDO\\TECH", "TECH"}), 0);
  EXPECT_EQ(Record("TECH", 1).next_reply, 2);
  EXPECT_EQ(Record("TECH", 2).reply_to, 1);
}

// The copied messages came from a folder another tosser already handled:
// offering them to every link not in their SEEN-BY would send a board's whole
// history again. The mark moves to the top of the copy (never down) unless /E
// asks for them to be exported.
TEST_F(InspectTest, ImportedMessagesAreNotExportedAgainUnlessAsked) {
  struct Case {
    std::vector<std::string> args;
    int held_before;  // messages of the area before the copy, exported already
    // Without /E this is the higher of the old mark and the top of the copy: max(3, 0) = 3 on an
    // empty area, max(3, 5) = 5 over five held messages. With /E the old mark stays.
    int mark_after;
    bool exported;  // EXPORT lists the copies for 100/5
  } cases[] = {
      {{"IMPORTFIDO", "C:\\FIDO\\GENERAL", "GENERAL"}, 0, 3, false},
      {{"IMPORTALL"}, 0, 3, false},
      {{"IMPORTFIDO", "C:\\FIDO\\GENERAL", "GENERAL", "/E"}, 0, 0, true},
      {{"IMPORTALL", "/E"}, 0, 0, true},
      {{"IMPORTFIDO", "C:\\FIDO\\GENERAL", "GENERAL", "/F"}, 5, 5, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.args.size() > 3 ? t.args[0] + " " + t.args[3] : t.args[0]);
    // A new board for each case, so that marks and messages of one cannot reach the next. TestBody
    // is pure virtual in gtest and needs a body before an object can be made by hand.
    struct Board : testing::UtilFixture {
      void TestBody() override {}
    } b;
    for (const char* d : {"C:\\FIDO\\GENERAL", "C:\\FIDO\\TECH"}) ASSERT_TRUE(b.fs_.MakeDir(d).ok());
    for (int n = 1; n <= 3; ++n) {
      msgbase::MessageHeader h;
      h.from = "Ann";
      h.to = "All";
      h.subject = "Old " + std::to_string(n);
      h.date = "05 Feb 26  09:00:00";
      // SEEN-BY names 100/7 and not 100/5, so it does not hold the copies back from 100/5 and the
      // export mark decides.
      ASSERT_TRUE(msgbase::WriteFidoRawMessage(b.fs_, msgbase::FidoMessagePath("C:\\FIDO\\GENERAL", n),
                                               h, "Old\rSEEN-BY: 100/7\r")
                      .ok());
    }
    for (int n = 1; n <= t.held_before; ++n) b.Post("GENERAL", "Here", "Here\r");
    // A mark equal to the number of messages held counts them all as exported; for 0 this just
    // creates the record.
    ASSERT_TRUE(SetHighMark(b.fs_, "C:\\MSG\\", "GENERAL", t.held_before).ok());
    ASSERT_EQ(b.Run(t.args), 0) << b.Output();
    const std::string line =
        t.args.back() == "/E"
            ? "High-water mark of GENERAL left at 0: EXPORT offers the imported messages to the "
              "links (/E).\n"
            : "High-water mark of GENERAL set to " + std::to_string(t.mark_after) +
                  ": the imported messages are not exported again (give /E to export them).\n";
    EXPECT_NE(b.Output().find(line), std::string::npos) << b.Output();
    EXPECT_EQ(*GetHighMark(b.fs_, "C:\\MSG\\", "GENERAL"), t.mark_after);
    // A message written after the copy is exported either way.
    const int fresh = b.Post("GENERAL", "New", "Fresh\r");
    ASSERT_EQ(b.Run({"EXPORT"}), 0) << b.Output();
    for (int n = 1; n <= fresh; ++n) {
      const bool listed =
          b.Output().find("Area: GENERAL  Num: " + std::to_string(n) + " --> 100/5\n") !=
          std::string::npos;
      // On an area that was empty the new message is number 4: with /E 1 to 4 are listed, without
      // it only 4. In the /F case 1 to 3 are copies, 4 and 5 are older posts, and only 6 goes out.
      EXPECT_EQ(listed, n == fresh || (t.exported && n <= 3)) << n << "\n" << b.Output();
    }
  }
}

// GENERAL holds a message and is refused; TECH is empty and still gets its copy. The exit code is
// 1 even though one area succeeded, and the message already in GENERAL survives.
TEST_F(InspectTest, ImportAllGoesOnPastARefusedArea) {
  FidoMessage("C:\\FIDO\\GENERAL", 1, "Ann", "G", "g\r");
  FidoMessage("C:\\FIDO\\TECH", 1, "Bob", "T", "t\r");
  Post("GENERAL", "already", "here\r");
  EXPECT_EQ(Run({"IMPORTALL"}), 1);
  EXPECT_NE(Output().find("VX area GENERAL already holds 1 messages"), std::string::npos);
  EXPECT_NE(Output().find("1 area(s) not imported."), std::string::npos);
  EXPECT_EQ(Record("GENERAL", 1).subject, "already");
  EXPECT_EQ(Record("TECH", 1).subject, "T");
}

TEST_F(InspectTest, BenchmarkPrintsBothTables) {
  FidoMessage("C:\\FIDO\\GENERAL", 1, "Ann", "G", "g\r");
  FidoMessage("C:\\FIDO\\GENERAL", 2, "Ann", "G", "g\r");
  Post("GENERAL", "s", "t\r");
  ASSERT_EQ(Run({"BENCHMARK", "C:\\FIDO\\GENERAL", "GENERAL"}), 0);
  // The same table is expected under both headings, so both measurements must count 2 Fido
  // messages and 1 VX message. The times are compared as text: they match only while the reads
  // round to 0.0 seconds and 0.00 milliseconds.
  const std::string table =
      "\n\n                   FIDO    VXMS\n"
      "Num Messages          2       1\n"
      "Read Time           0.0     0.0\n"
      "Time/Msg           0.00    0.00\n"
      "Index                 1     n/a\n";
  EXPECT_EQ(Output(), kBanner + std::string("Test: Read Message Header") + table +
                          "---------------------------------\n"
                          "Test: Read Message Header & Body" +
                          table + "(Read Time in seconds, Time/Msg in milliseconds.)\n");
}

}  // namespace
}  // namespace kite::util
