/*
 * Checks the reader at two levels: its text and list functions called directly, and whole runs of
 * RunVxreader on a board laid out in a scratch folder with a fake clock, console, waiter and
 * hasher. A session test queues its keys first, then calls Run, which ends when the keys are used
 * up or the program quits. The test then looks at the last screen waited on and at the files left
 * behind. Each run builds its state anew, so what one run passes to the next within a test is on
 * disk: lastreads, user files and messages. Message numbers and serials therefore depend on the
 * order of the runs.
 */
#include "reader/vxreader.h"

#include <gtest/gtest.h>

#include <functional>

#include "msgbase/message_base.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/fake_password_hasher.h"
#include "reader/reader_test_util.h"

namespace kite::reader {
namespace {

namespace scan = platform::scan;

// Builds a header in the form the message base stores. Each line gets its closing CR here, so
// callers pass bare text, and tests that read a message back strip that CR before comparing.
msgbase::MessageHeader Msg(std::string from, std::string to, std::string subject,
                           std::vector<std::string> lines, uint16_t attribute = 0) {
  msgbase::MessageHeader m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.date = "01 Dec 26  10:00:00";
  m.attribute = attribute;
  for (size_t i = 0; i < lines.size(); ++i) m.lines[i] = lines[i] + "\r";
  m.line_count = static_cast<int16_t>(lines.size());
  return m;
}

// One leading blank still leaves the marker at the second character, so " SEEN-BY:" counts, while
// two blanks push it out of reach. The empty line checks that looking at the first two characters
// copes with there being none.
TEST(ReaderText, ControlLineFilter) {
  struct Case {
    const char* line;
    bool control;
  } const kCases[] = {
      {"\x01MSGID: 1:2/3 1234", true},
      {"SEEN-BY: 250/1", true},
      {" SEEN-BY: 250/1", true},
      {"  SEEN-BY: 250/1", false},
      {"seen_by: 1/2", true},
      {"PATH: 250/1", true},
      {"AREA:ECHO1", true},
      {"--- Tosser 1.0", true},
      {" --- tear", true},
      {"Hello there", false},
      {"x\x01", true},
      {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsControlLine(c.line), c.control);
  }
  // Seven lines come out of this text: the AREA line, Body, a blank, the tear line, SEEN-BY and
  // two blanks. Hiding the control lines leaves Body and three blanks, and dropping the trailing
  // blanks leaves Body alone. With control lines shown, the trailing blanks stay, so the count is
  // 7.
  const std::vector<std::string> lines =
      TextLines("AREA:ECHO1\rBody\r\r--- tear\rSEEN-BY: 1/2\r\r\r");
  std::vector<std::string> hidden = ShownLines(lines, false);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0], Fit("Body", 79));
  EXPECT_EQ(ShownLines(lines, true).size(), 7u);
}

TEST(ReaderText, StoredTextBecomesLinesWithoutALimit) {
  // The 79th character is the "l" of "line". The last blank before it is the 78th character, past
  // column 60, so the line breaks there: 77 characters stay, the blank is dropped and "line"
  // starts the next one. The 90 x's have no blank to break at and are cut into 79 and 11.
  const std::string words = std::string(65, 'w') + " tail of the line";  // 82 wide
  struct Case {
    const char* name;
    std::string raw;
    std::vector<std::string> lines;
  } const kCases[] = {
      {"line ends", "one\r\ntwo\r", {"one", "two"}},
      {"soft CR and no last CR", "a\x8D" "b\rc", {"ab", "c"}},
      {"empty lines kept", "a\r\r\rb\r", {"a", "", "", "b"}},
      {"long line wraps at a space past 60", words + "\r",
       {std::string(65, 'w') + " tail of the", "line"}},
      {"long word cut at 79", std::string(90, 'x') + "\r",
       {std::string(79, 'x'), std::string(11, 'x')}},
      {"empty text", "", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextLines(c.raw), c.lines);
  }
  // 250 short lines check that the count of lines has no ceiling of its own; the last one must
  // arrive as well as the right number.
  std::string many;
  for (int i = 1; i <= 250; ++i) many += "Line " + std::to_string(i) + "\r";
  const std::vector<std::string> all = TextLines(many);
  ASSERT_EQ(all.size(), 250u);
  EXPECT_EQ(all.back(), "Line 250");
}

TEST(ReaderText, MessageTextIsMadeHarmless) {
  // The whole sequence ESC [2J vanishes, while the three lone control bytes 07, 7F and 01 each
  // become a dot, which gives "ab...".
  EXPECT_EQ(Printable("a\x1b[2Jb\x07\x7f\x01"), "ab...");
  // Bytes above 7F are letters in the board's character set and must pass unchanged.
  EXPECT_EQ(Printable("caf\x82"), "caf\x82");
}

TEST(ReaderText, QuotesWithInitialsAndSplitsLongLines) {
  // The initials come from John and Smith; the "(A)" adds none. The SEEN-BY line is not quoted,
  // and the last line is 81 characters long, so five input lines still give five quoted ones:
  // three short ones and the two halves of the long one.
  msgbase::MessageHeader m = Msg(
      "John Smith (A)", "X", "S",
      {"Hello world", "JS> already", "hi", "SEEN-BY: 1/2", std::string(70, 'a') + " tail words"});
  std::vector<std::string> q = QuoteForReply(m);
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q[0], "JS>Hello world");
  EXPECT_EQ(q[1], "JS> already");
  EXPECT_EQ(q[2], "JS>hi");  // same prefix as the line before: kept
  // The split falls after the blank, which stays at the end of the first half; the second half
  // gets a prefix of its own.
  EXPECT_EQ(q[3], "JS>" + std::string(70, 'a') + " ");
  EXPECT_EQ(q[4], "JS>tail words");

  // The writer's prefix would be AL>, but the first line already carries AB> and keeps it. A short
  // line after a line with another prefix comes out blank instead of being quoted.
  msgbase::MessageHeader other = Msg("Ann Lee", "X", "S", {"AB> quoted", "ok"});
  std::vector<std::string> r = QuoteForReply(other);
  EXPECT_EQ(r[0], "AB> quoted");
  EXPECT_EQ(r[1], "");  // short, and its prefix AL> differs from AB>
}

TEST(ReaderText, NamesFlagsAndDates) {
  EXPECT_EQ(msgbase::CapitalInitials("john smith jr"), "John Smith jr");
  EXPECT_EQ(msgbase::CapitalInitials(""), "");
  EXPECT_EQ(FlagNames(0), "");
  // 1, 256 and 32768 are the lowest, a middle and the highest bit of the 16, so this covers both
  // ends of the name table. The closing blank belongs to the result.
  EXPECT_EQ(FlagNames(1 | 256 | 32768), "Private Local FileUpdat ");
  platform::DateTime t;
  t.year = 2007;
  t.month = 3;
  t.day = 9;
  t.hour = 8;
  t.minute = 5;
  t.second = 1;
  EXPECT_EQ(FidoDate(t), "09 Mar 07  08:05:01");
  // Heights under 25 go up to 25, the smallest layout. Others go down to the largest layout that
  // fits: 45 rows use 43, and 60 use 50.
  EXPECT_EQ(LayoutRows(24), 25);
  EXPECT_EQ(LayoutRows(45), 43);
  EXPECT_EQ(LayoutRows(60), 50);
}

TEST(ReaderLists, RelativeSizesAndManagementLines) {
  std::vector<ReaderArea> areas(4);
  areas[0].tag = "NETMAIL";
  areas[1].tag = "BIG";
  areas[1].kind = msgbase::AreaKind::kVx;
  areas[2].tag = "HALF";
  areas[3].tag = "TIE";
  // The largest area gets the full bar of 53 stars, which fills the line after its 27 columns of
  // tag, format and count to 80. An area half that size would have 26.5 stars and gets 27. An
  // empty area is still listed, without stars.
  std::vector<SizeLine> lines = RelativeSizeLines(areas, {0, 200, 100, 100});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, Fit("BIG            VXMS   200  " + std::string(53, '*'), 80));
  EXPECT_EQ(lines[1].area, 3u);  // equal sizes: the later area first
  EXPECT_EQ(lines[2].area, 2u);
  EXPECT_EQ(lines[2].text.substr(0, 27 + 27), "HALF           FIDO   100  " + std::string(27, '*'));
  EXPECT_EQ(lines[3].text, Fit("NETMAIL        FIDO     0  ", 80));

  msgbase::MessageHeader h = Msg("A very long sender name", "Bob", "Subject", {},
                                 msgbase::attr::kPrivate | msgbase::attr::kFileAttached);
  // The sender is cut to 15 characters so that the columns stay in place: 5 for the number, 17
  // each for the two names, 32 for the subject and 9 for the marks make 80. Private fills the
  // first mark column and the attached file the third, with the middle one left blank.
  std::string line = ManagementLine(7, h);
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line, "  7  A very long sen  Bob              " + Fit("Subject", 32) + "  *     *");
}

// A console that goes away once its keys are used up, so a test never waits
// forever. The screen it keeps is the one shown while the reader waited after
// the last key, not what the exit drew afterwards.
class ScriptConsole : public platform::FakeConsole {
 public:
  // The reader asks right after showing the screen it waits on.
  bool present() const override {
    // Running out of keys is noticed here, after the waiting screen was shown. Freezing at this
    // point keeps that screen; returning false then makes the reader leave as if its terminal had
    // gone.
    if (keys_left() == 0) frozen_ = true;
    return keys_left() > 0;
  }
  // Once frozen, screens are dropped, so the clearing and farewell drawing of the exit can't
  // replace the rows a test wants to see.
  void Show(const platform::ScreenBuffer& screen) override {
    if (!frozen_) FakeConsole::Show(screen);
  }
  // Needed before each run: a console still frozen from the run before would ignore the new run's
  // screens, and the rows would be the old ones.
  void Reset() { frozen_ = false; }

 private:
  // Mutable because present() is const in the console interface but has to record that the keys
  // ran out.
  mutable bool frozen_ = false;
};

// The board has three areas, in the order of the area list: NETMAIL (row 0, empty), FIDOECHO (row
// 1, one message) and ECHO1 (row 2, three messages). A run starts in NETMAIL, so tests of netmail
// pick no area.
class ReaderSession : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.fs = &dir_.fs;
    platform_.clock = &clock_;
    platform_.console = &console_;
    platform_.waiter = &waiter_;
    // The -SYSNAME line names the user in 1.UDF, whose password is empty, so a run logs in without
    // taking a key. Tests of the name prompt write an AREAS.BBS without that line.
    dir_.Write("AREAS.BBS",
               "; areas\r\nTest Board\r\n-SYSNAME sysop\r\n-NODE "
               "250/9\r\n-MESSAGEPATH MSG\r\n"
               "-NETMAIL NET\r\n-FIDO\r\nFD FIDOECHO\r\n-VX\r\nVXD ECHO1\r\n");
    dir_.Write("1.UDF", FormatUdf({"SYSOP", "", "None", "", ""}));
    std::filesystem::create_directories(dir_.path() / "MSG");
    std::filesystem::create_directories(dir_.path() / "FD");
    std::filesystem::create_directories(dir_.path() / "NET");
    // The messages are written by the message base itself, not by hand, so the files have the form
    // the reader will meet. The format has to be set before each area's first write, since it
    // decides which kind of files is made.
    msgbase::MessageBase base(dir_.fs);
    base.SetMessageBasePath("MSG\\");
    base.SetAreaFormat(msgbase::AreaFormat::kVx);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(base.WriteNewMessage("ECHO1", "VXD",
                                       Msg("Alice Able", "All", "Topic " + std::to_string(i),
                                           {"Line one of " + std::to_string(i), "SEEN-BY: 1/2"}))
                      .ok());
    }
    base.SetAreaFormat(msgbase::AreaFormat::kFido);
    // The sent bit is here for the forward test, which expects it gone from the copy while the
    // private bit stays.
    ASSERT_TRUE(base.WriteNewMessage("FIDOECHO", "FD",
                                     Msg("Bob", "Sysop", "Fido one", {"fido text"},
                                         msgbase::attr::kSent | msgbase::attr::kPrivate))
                    .ok());
  }

  // Runs the whole program once over the keys queued so far and returns its exit code. Keys added
  // after the call belong to the next run.
  int Run(std::vector<std::string> args = {}) {
    console_.Reset();
    ReaderRunOptions options;
    options.hasher = &hasher_;
    // With terminal_rows_ at 0 the callback stays unset and the reader keeps the 25 rows of the
    // options' default.
    if (terminal_rows_ > 0) options.terminal_rows = [this] { return terminal_rows_; };
    return RunVxreader(platform_, args, options);
  }
  // Masking with 1F turns a letter into its control code: 'C' is 43 hex and becomes 03.
  void Ctrl(char c) { console_.AddKeys(std::string(1, static_cast<char>(c & 0x1F))); }
  // Row y of the screen as it was when the reader last waited for a key.
  std::string Row(int y) { return console_.Row(y); }
  void Keys(std::string_view s) { console_.AddKeys(s); }
  // Takes any extended key by its scan code, so the arrows, paging keys and function keys go
  // through here too, not just the ALT combinations.
  void Alt(uint8_t scan) { console_.AddExtended(scan); }
  // The area list bar down `n` rows and ENTER.
  void PickArea(int n) {
    // Each DOWN moves the bar one row from where the list opens. In a fresh run that is row 0, so
    // n is the area's index.
    Alt(scan::kAltA);
    for (int i = 0; i < n; ++i) Alt(scan::kDown);
    Keys("\r");
  }
  // Reads a message back through a message base of its own, so the result is what reached the disk
  // and not what the reader held in memory. A number without a message also reads as ok and gives
  // a deleted header, which is how tests show that nothing was written. The vx argument must match
  // the area's format.
  msgbase::MessageHeader Read(const char* tag, const char* dir, bool vx, int n) {
    msgbase::MessageBase base(dir_.fs);
    base.SetMessageBasePath("MSG\\");
    base.SetAreaFormat(vx ? msgbase::AreaFormat::kVx : msgbase::AreaFormat::kFido);
    msgbase::MessageHeader m;
    EXPECT_TRUE(base.ReadMessage(tag, dir, n, &m).ok());
    return m;
  }

  ScratchDir dir_;
  platform::FakeClock clock_;
  ScriptConsole console_;
  // The waiter keeps a pointer to the clock, so clock_ is declared above it and outlives it.
  platform::FakeInputWaiter waiter_{&clock_};
  platform::FakePasswordHasher hasher_;
  // Holds plain pointers to the members above; a test may point fs at its own file system for some
  // runs.
  platform::Platform platform_;
  int terminal_rows_ = 0;
};

TEST_F(ReaderSession, ReadsAnAreaAndKeepsTheLastreadForTheNextRun) {
  // Keys that run out end the reader as a vanished terminal does: lastreads kept.
  PickArea(2);
  // ECHO1 has no lastread yet and opens at message 1; right, right, left goes 2, 3 and back to 2,
  // which is the number the file must hold.
  Alt(scan::kRight);
  Alt(scan::kRight);
  Alt(scan::kLeft);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(2).substr(0, 13), "       Num: 2");
  EXPECT_EQ(Row(3), "      From: Alice Able");
  EXPECT_EQ(Row(5), "   Subject: Topic 2");
  EXPECT_EQ(Row(8), "Line one of 2");
  EXPECT_EQ(Row(9), "");  // SEEN-BY hidden
  EXPECT_EQ(Row(25).substr(0, 42), Fit("(SYSOP)", 20) + "ECHO1     [2/3]       ");
  EXPECT_NE(dir_.Read("1.LST").find("ECHO1\r\n2\r\n"), std::string::npos);

  // The second run opens ECHO1 at message 2; ALT-I shows the control lines.
  PickArea(2);
  Alt(scan::kAltI);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(3), "      From: Alice Able");
  EXPECT_EQ(Row(5), "   Subject: Topic 2");
  EXPECT_EQ(Row(9), "SEEN-BY: 1/2");

  // ESC quits through the ordinary exit, which stores the lastreads too.
  PickArea(2);
  // The lastread of the earlier runs opens the area at 2, so one step right gives the 3 expected
  // in the file.
  Alt(scan::kRight);
  Keys("\x1b");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(dir_.Read("1.LST").find("ECHO1\r\n3\r\n"), std::string::npos);
}

TEST_F(ReaderSession, CtrlArrowsStepThroughTheMessagesAsTheArrowsDo) {
  PickArea(2);
  Alt(scan::kCtrlRight);
  Alt(scan::kCtrlRight);
  Alt(scan::kCtrlLeft);
  Run();
  EXPECT_EQ(Row(2).substr(0, 13), "       Num: 2");
}

// A file system on which no lastread file can be written.
class NoLastreadWriteFileSystem : public platform::LinuxFileSystem {
 public:
  Result<std::unique_ptr<platform::File>> Open(std::string_view path, platform::Access access,
                                               platform::Create create) override {
    // Only opening for writing fails. Reading still works, so the run starts and logs in normally
    // and the failure shows up at the save.
    if (access != platform::Access::kRead && Lst(path))
      return Status::IOError(std::string(path), 5);
    return LinuxFileSystem::Open(path, access, create);
  }
  Status Rename(std::string_view from, std::string_view to) override {
    // Also refuses a save that writes another file first and then renames it to the lastread name;
    // it is the target name that counts.
    if (Lst(to)) return Status::IOError(std::string(to), 5);
    return LinuxFileSystem::Rename(from, to);
  }

 private:
  static bool Lst(std::string_view path) {
    return msgbase::UpperCase(path).find(".LST") != std::string::npos;
  }
};

// The terminal going away still saves the lastreads; when that fails there is
// no screen left to say so, and the exit code does.
TEST_F(ReaderSession, ATerminalGoneWithLastreadsUnsavedEndsWithAnErrorCode) {
  NoLastreadWriteFileSystem no_write;
  platform_.fs = &no_write;
  PickArea(2);
  Alt(scan::kRight);
  // The keys run out as in a normal test, but the failed save turns the exit code from 0 to 5. The
  // second run has the ordinary file system back and shows that the file system alone made the
  // difference.
  EXPECT_EQ(Run(), 5);
  platform_.fs = &dir_.fs;
  PickArea(2);
  EXPECT_EQ(Run(), 0);
}

TEST_F(ReaderSession, NumberBeyondTheHighestIsNotAvailableAndFlagsShowOnTheFlagsRow) {
  PickArea(2);
  // The first digit opens the number entry and ENTER closes it. The number is taken as typed even
  // though the area ends at 3, which is why the status bar reads [99/3].
  Keys("99\r");
  Run();
  EXPECT_EQ(Row(2).substr(0, 14), "       Num: 99");
  EXPECT_EQ(Row(8), "Not available.");
  EXPECT_EQ(Row(25).substr(20, 22), "ECHO1     [99/3]      ");
  // The area's lastread stays at a message that is there; left steps back into it.
  EXPECT_NE(dir_.Read("1.LST").find("ECHO1\r\n1\r\n"), std::string::npos);
  PickArea(2);
  Keys("99\r");
  // From 99 one step left lands on 3, the highest message there is, not on 98.
  Alt(scan::kLeft);
  Run();
  EXPECT_EQ(Row(2).substr(0, 13), "       Num: 3");
  EXPECT_EQ(Row(8), "Line one of 3");
  PickArea(1);
  Run();
  EXPECT_EQ(Row(6), "     Flags: Private Sent");
}

TEST_F(ReaderSession, ReplyThroughTheEditorWritesANewMessageWithOrigin) {
  // A fresh ECHO1 opens at message 1, so the reply answers Alice Able's "Topic 1" and gets number
  // 4.
  PickArea(2);
  Alt(scan::kAltR);
  Keys("N");  // not private
  Keys("Y");  // quote
  Keys("Thanks");
  Alt(scan::kAltS);
  Run();
  msgbase::MessageHeader m = Read("ECHO1", "VXD", true, 4);
  EXPECT_EQ(m.from, "SYSOP");
  EXPECT_EQ(m.to, "Alice Able");
  EXPECT_EQ(m.subject, "Re: Topic 1");
  // The attribute has to be exactly the local bit: answering N adds no private bit, and nothing
  // else comes over from the original.
  EXPECT_EQ(m.attribute, msgbase::attr::kLocal);
  EXPECT_EQ(m.orig_net, 250);
  EXPECT_EQ(m.orig_node, 9);
  std::vector<std::string> lines;
  for (int i = 0; i < m.line_count; ++i) {
    std::string l = m.lines[i];
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.starts_with('\x01')) lines.push_back(l);  // the kludges: see PostsCarry...
  }
  // Guards the indexing from the end below, which would run out of range on a shorter text.
  ASSERT_GE(lines.size(), 6u);
  // The quote comes first, with the initials of Alice Able. The closing lines are counted from the
  // end because the height of the typed text in between is not fixed; for the same reason "Thanks"
  // is looked for in all lines.
  EXPECT_EQ(lines[0], "AA>Line one of 1");
  EXPECT_EQ(lines[lines.size() - 4], "");
  EXPECT_EQ(lines[lines.size() - 3], "--- VXReader v. 1.00");
  EXPECT_EQ(lines.back(), " * Origin: Test Board(250/9)");
  bool typed = false;
  for (const auto& l : lines) typed = typed || l.find("Thanks") != std::string::npos;
  EXPECT_TRUE(typed);
}

TEST_F(ReaderSession, AbortedEntryWritesNothing) {
  PickArea(2);
  Alt(scan::kAltE);
  Keys("Somebody\r");
  Keys("Subject here\r");
  Keys("N");
  Keys("text");
  // Inside the editor ALT-A abandons the text, whereas on the message screen it opens the area
  // list.
  Alt(scan::kAltA);
  Alt(scan::kAltE);
  Keys("\x1b");  // escape at the To field ends the entry
  Run();
  msgbase::MessageHeader m = Read("ECHO1", "VXD", true, 4);
  // Two abandoned entries, one from the editor and one from the first field, must leave number 4
  // unused.
  EXPECT_TRUE(m.IsDeleted());
}

// An area at the last message number: a new message is refused before it is
// typed, and a forward into it says why it is not written.
TEST_F(ReaderSession, AFullAreaSaysSoInsteadOfTakingAMessage) {
  msgbase::MessageBase base(dir_.fs);
  base.SetMessageBasePath("MSG\\");
  for (const auto& [format, tag, dir] :
       {std::tuple{msgbase::AreaFormat::kVx, "ECHO1", "VXD"},
        std::tuple{msgbase::AreaFormat::kFido, "FIDOECHO", "FD"}}) {
    base.SetAreaFormat(format);
    // Writing straight to the highest number leaves a gap below it: 4 in ECHO1 and 2 in FIDOECHO
    // are free. The area still counts as full, because a new message goes after the highest one.
    ASSERT_TRUE(base.WriteMessage(tag, dir, msgbase::kMaxMessageNumber,
                                  Msg("Carl", "All", "Last", {"text"}))
                    .ok());
  }
  // Listed, not taken from the hint the first message left.
  std::filesystem::remove(dir_.path() / "FD" / "HIGHMSG.DAT");
  PickArea(2);
  Alt(scan::kAltE);
  // Takes away the refusal line, so that the following ALT-W reaches the message screen.
  Keys(" ");
  Alt(scan::kAltW);
  Keys("Y");
  Keys("carol jones\r");
  Run();
  // This line is replaced once the forward screen opens, so it is looked for among the screens
  // shown during the run instead of on the last one.
  EXPECT_TRUE(console_.EverShown(
      "Cannot write: area ECHO1 is full (32767 messages); run VXUTIL PACK ECHO1."));
  // The advice to pack appears for the VX area; the line for the Fido area further down ends
  // without it.
  EXPECT_EQ(Row(11), "  Not written: area ECHO1 is full (32767 messages); run VXUTIL PACK ECHO1.");
  PickArea(1);
  Alt(scan::kAltW);
  Keys("Y");
  Keys("carol jones\r");
  Run();
  EXPECT_EQ(Row(11), "  Not written: area FIDOECHO is full (32767 messages).");
  // The free numbers must still be free: a full area may not be filled from its gaps.
  EXPECT_TRUE(Read("ECHO1", "VXD", true, 4).IsDeleted());
  EXPECT_TRUE(Read("FIDOECHO", "FD", false, 2).IsDeleted());
}

TEST_F(ReaderSession, ForwardClearsTheBitsThatWouldActAgain) {
  PickArea(1);
  Alt(scan::kAltW);
  // Y keeps the copy in the same area. The original is message 1, so the copies become 2 and 3.
  Keys("Y");
  Keys("carol jones\r");
  Keys("dave dent\r");  // typed at once after "Done.": no key is lost to it
  Run();
  EXPECT_EQ(Row(11).substr(0, 7), "  Done.");
  EXPECT_EQ(Row(9), "  User name to forward to (ENTER quits) ?");
  msgbase::MessageHeader m = Read("FIDOECHO", "FD", false, 2);
  EXPECT_EQ(m.to, "Carol Jones");
  EXPECT_EQ(m.from, "Bob");
  EXPECT_EQ(m.subject, "Fido one");
  // The original is private and sent; a copy still marked as sent would not go out, so only the
  // private bit is carried over.
  EXPECT_EQ(m.attribute, msgbase::attr::kPrivate);
  EXPECT_EQ(Read("FIDOECHO", "FD", false, 3).to, "Dave Dent");
}

TEST_F(ReaderSession, KillErasesTheFidoFileWhateverItsLetterCase) {
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "FD")) {
    std::filesystem::rename(e.path(), dir_.path() / "FD" / "1.mSg");
  }
  PickArea(1);
  Alt(scan::kAltK);
  Keys("Y");
  Run();
  // The file is called 1.mSg by now, and an erase that asked for one fixed spelling would leave it
  // behind on a file system that tells letter cases apart.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "FD"));
  EXPECT_EQ(Row(8), "Not available.");
}

// A file system whose erase always fails, as on a read-only share.
class NoEraseFileSystem : public platform::LinuxFileSystem {
 public:
  Status Remove(std::string_view path) override { return Status::IOError(std::string(path), 13); }
};

TEST_F(ReaderSession, AFailedKillIsReportedAndTheReaderGoesOn) {
  NoEraseFileSystem no_erase;
  platform_.fs = &no_erase;
  PickArea(1);
  Alt(scan::kAltK);
  Keys("Y");
  Keys(" ");  // after reading the report
  Run();
  EXPECT_TRUE(console_.EverShown("Message not killed: IO error"));
  EXPECT_FALSE(std::filesystem::is_empty(dir_.path() / "FD"));
  // The message stays on the screen after the report, since its file is still there.
  EXPECT_EQ(Row(3), "      From: Bob");
}

// A file system on which the files whose names hold `part` open but cannot be
// read, and such folders cannot be listed (a failing disk, a share gone away);
// everything else works.
class UnreadableFileSystem : public platform::LinuxFileSystem {
 public:
  Result<std::unique_ptr<platform::File>> Open(std::string_view path, platform::Access access,
                                               platform::Create create) override {
    // The real open comes first, so a file that does not exist keeps its own error, and only one
    // that opened is wrapped.
    Result<std::unique_ptr<platform::File>> file = LinuxFileSystem::Open(path, access, create);
    if (!file.ok() || !Hit(path)) return file;
    return std::unique_ptr<platform::File>(std::make_unique<UnreadableFile>(std::move(*file)));
  }
  Status List(std::string_view dir, std::string_view pattern,
              std::vector<platform::DirEntry>* out) override {
    if (Hit(dir)) return Status::IOError(std::string(dir), 5);
    return LinuxFileSystem::List(dir, pattern, out);
  }
  // Compared with an upper-cased path, so a lower-case letter in here would match nothing.
  std::string part;  // upper case; empty: everything reads

 private:
  class UnreadableFile : public platform::File {
   public:
    explicit UnreadableFile(std::unique_ptr<platform::File> f) : f_(std::move(f)) {}
    // Reading is the one operation that fails; the others pass through to the real file, so size
    // checks and locks succeed and the error comes up at the read itself.
    Status ReadAt(uint64_t, std::span<uint8_t>, size_t* got) override {
      *got = 0;
      return Status::IOError("read", 5);
    }
    Status WriteAt(uint64_t off, std::span<const uint8_t> src) override {
      return f_->WriteAt(off, src);
    }
    Status Size(uint64_t* size) override { return f_->Size(size); }
    Status Truncate(uint64_t size) override { return f_->Truncate(size); }
    Status Sync() override { return f_->Sync(); }
    Status Lock(uint64_t off, uint64_t len, platform::LockMode mode, platform::Wait wait) override {
      return f_->Lock(off, len, mode, wait);
    }
    Status Unlock(uint64_t off, uint64_t len) override { return f_->Unlock(off, len); }

   private:
    std::unique_ptr<platform::File> f_;
  };
  bool Hit(std::string_view path) const {
    // An empty part has to be ruled out first, because a search for an empty string succeeds in
    // any path and would make all files unreadable.
    return !part.empty() && msgbase::UpperCase(path).find(part) != std::string::npos;
  }
};

// An area or a message that cannot be read says so where it would be shown; it
// is neither an empty area nor a deleted message, and nothing acts on it.
TEST_F(ReaderSession, UnreadableAreasAndMessagesShowTheError) {
  UnreadableFileSystem unreadable;
  platform_.fs = &unreadable;
  struct Case {
    const char* name;
    const char* part;
    int area_row;
    const char* shown;
  } const kCases[] = {
      {"VX area index", "ECHO1.IDX", 2, "Cannot read area ECHO1: IO error"},
      {"Fido area folder", "FD", 1, "Cannot read area FIDOECHO: IO error"},
      {"Fido message file", "1.MSG", 1, "Cannot read message 1: IO error"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The part is set per case, while the board stays the same: first the index of a VX area, then
    // the folder listing of a Fido area, then a single message file.
    unreadable.part = c.part;
    PickArea(c.area_row);
    Alt(scan::kAltW);  // forward: nothing to forward
    Alt(scan::kAltR);  // reply: nothing to reply to
    Run();
    EXPECT_EQ(Row(8).substr(0, std::string_view(c.shown).size()), c.shown) << Row(8);
    EXPECT_NE(Row(3), "      From: DELETED");
    // These are the first questions of forward and reply. Their absence shows that both keys were
    // ignored and did not start with an empty message.
    EXPECT_FALSE(console_.EverShown("Use same area"));
    EXPECT_FALSE(console_.EverShown("Quote original"));
  }
  // The message list marks the headers it could not read.
  unreadable.part = "1.MSG";
  PickArea(1);
  Alt(scan::kAltM);
  Run();
  EXPECT_NE(Row(4).find("Cannot read: IO error"), std::string::npos) << Row(4);
  EXPECT_EQ(Row(4).find("DELETED"), std::string::npos);

  // The relative sizes name the area that cannot be read; a new message for it
  // is refused with the reason before anything is typed.
  unreadable.part = "ECHO1.IDX";
  Alt(scan::kAltS);
  Run();
  bool listed = false;
  // The place of the line in the list is not fixed here, so the list rows from 4 to 24 are
  // searched.
  for (int y = 4; y < 25; ++y) listed = listed || Row(y).starts_with("Cannot read area ECHO1");
  EXPECT_TRUE(listed);
  PickArea(2);
  Alt(scan::kAltE);
  Run();
  EXPECT_TRUE(Row(25).starts_with("Cannot read area ECHO1: IO error")) << Row(25);
  EXPECT_FALSE(console_.EverShown("[ALT-F Show Flags]"));
}

TEST_F(ReaderSession, PasswordIsAskedAndAHandWrittenOneIsReplacedByItsHash) {
  dir_.Write("1.UDF", "SYSOP\r\nletmein\r\nReserved\r\nReserved\r\nReserved\r\nNone\r\n");
  // The wrong answer brings the question again. LETMEIN then matches the stored "letmein", so
  // letter case does not count; the successful login is also what replaces the plain text by the
  // hash.
  Keys("wrong\r");
  Keys("LETMEIN\r");
  Run();
  UdfFile after = ParseUdf(dir_.Read("1.UDF"));
  EXPECT_TRUE(after.PasswordIsHashed());
  EXPECT_EQ(dir_.Read("1.UDF").find("letmein"), std::string::npos);
  EXPECT_TRUE(CheckUdfPassword(hasher_, after, "letmein"));

  // An empty answer ends the program without reaching the screens.
  Keys("\r");
  Run();
  // A blank bottom row means the status bar was not drawn: the program ended at the password
  // prompt.
  EXPECT_EQ(Row(25), "");
}

TEST_F(ReaderSession, NewUserGetsTheNextNumber) {
  dir_.Write("AREAS.BBS", "Test Board\r\n-VX\r\nVXD ECHO1\r\n");
  // Users 1 and 4 exist, so the new one becomes 5: the number after the highest, not the free 2.
  dir_.Write("4.UDF", "SOMEONE\r\n");
  Keys("new person\r");
  Keys("Y");
  Keys("\r");  // no password
  // Answer 3 chooses the type None, and the Y after it confirms the choice. The empty lastread
  // file of the user is expected all the same.
  Keys("3\r");
  Keys("Y");
  Run();
  UdfFile u = ParseUdf(dir_.Read("5.UDF"));
  EXPECT_EQ(u.name, "NEW PERSON");
  EXPECT_EQ(u.Kind(), LastreadKind::kNone);
  EXPECT_TRUE(dir_.Exists("5.LST"));
}

TEST_F(ReaderSession, NewUserBbsTypesAndAPasswordTypedTwice) {
  struct Case {
    const char* name;
    const char* answers;  // after the name and its confirmation
    const char* kind;
    const char* host_path;
    bool password;
  } const kCases[] = {
      {"lastread file", "\r1\rY", "LASTREAD", "Reserved", false},
      {"host, after a refused answer", "\r4\r2\rN2\rYC:\\KITE3\r", "KITE3", "C:\\KITE3", false},
      {"none, password on the second try", "Pw1\rqm0\rMzpnib\rSKMHLE\r3\rZ", "None", "Reserved",
       true},
  };
  dir_.Write("AREAS.BBS", "Test Board\r\n-VX\r\nVXD ECHO1\r\n");
  std::filesystem::remove(dir_.path() / "1.UDF");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts without users, so the new one gets number 1 again; with the file of the
    // case before, "pat" would already be known and the questions would not come.
    std::filesystem::remove(dir_.path() / "1.UDF");
    Keys("pat\rY");
    // In the host case 4 is not an available type, 2 is chosen but declined with N, then chosen
    // again and confirmed, and the path follows. In the last case Pw1 and pw2 differ and both
    // entries are asked again; Secret and SECRET agree, since case does not count.
    Keys(c.answers);
    Run();
    UdfFile u = ParseUdf(dir_.Read("1.UDF"));
    EXPECT_EQ(u.name, "PAT");
    EXPECT_EQ(u.kind, c.kind);
    EXPECT_EQ(u.host_path, c.host_path);
    EXPECT_EQ(u.HasPassword(), c.password);
    if (c.password) {
      EXPECT_TRUE(CheckUdfPassword(hasher_, u, "secret"));
      // Leaving out the first letter finds both "Secret" and "secret" in the file. The check after
      // it covers the screen, where the typed password must not appear.
      EXPECT_EQ(dir_.Read("1.UDF").find("ecret"), std::string::npos);
      EXPECT_FALSE(console_.EverShown("Secret"));
    }
  }
}

TEST_F(ReaderSession, RenumberSwitchRunsWithoutLogin) {
  std::string map(2000, '\0');
  // The map holds two bytes per message, low byte first, starting with old number 1. Old number 2
  // is therefore at offset 2, and the lastread 2 becomes 7.
  map[2 * 1] = 7;  // old 2 -> new 7
  dir_.Write("MSG/ECHO1.RNM", map);
  dir_.Write("1.LST", "ECHO1\r\n2\r\n");
  // No keys are queued, so the console counts as gone from the start; the pass must work without
  // it and also take the switch in lower case.
  EXPECT_EQ(Run({"/r"}), 0);
  EXPECT_NE(dir_.Read("1.LST").find("ECHO1\r\n7\r\n"), std::string::npos);
}

TEST_F(ReaderSession, FunctionKeyTextArrivesAsTypedKeys) {
  // ^M stands for ENTER, so F1 types "2" and ENTER, which is the number entry for message 2.
  dir_.Write("VXREADER.CTL", "reader settings\r\n-FUNCTION 1 2^M\r\n");
  PickArea(2);
  Alt(scan::kF1);
  Run();
  EXPECT_EQ(Row(2).substr(0, 13), "       Num: 2");
}

TEST_F(ReaderSession, ATextOfMoreThanAHundredLinesIsPagedToItsEnd) {
  std::string raw;
  for (int i = 1; i <= 150; ++i) raw += "Line " + std::to_string(i) + "\r";
  msgbase::MessageBase base(dir_.fs);
  base.SetMessageBasePath("MSG\\");
  struct Case {
    const char* name;
    msgbase::AreaFormat format;
    const char* tag;
    const char* dir;
    int bar_steps;  // down the area list
  } const kCases[] = {
      {"VX", msgbase::AreaFormat::kVx, "ECHO1", "VXD", 2},
      {"Fido", msgbase::AreaFormat::kFido, "FIDOECHO", "FD", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    base.SetAreaFormat(c.format);
    // The text goes in through the raw argument and the header's own lines stay empty.
    auto n = base.WriteNewMessage(c.tag, c.dir, Msg("Tosser", "All", "Long", {}), &raw);
    ASSERT_TRUE(n.ok()) << n.status().ToString();
    PickArea(c.bar_steps);
    Keys(std::to_string(*n) + "\r");
    for (int i = 0; i < 8; ++i) Alt(scan::kPgDn);  // 17 rows a page
    Run();
    EXPECT_EQ(Row(8), "Line 137");
    EXPECT_EQ(Row(21), "Line 150");
    EXPECT_EQ(Row(22), "");
  }
}

TEST_F(ReaderSession, ResizeRedrawsAtTheNewRowsAndPagingStopsAtTheEnds) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("Line " + std::to_string(i));
  msgbase::MessageBase base(dir_.fs);
  base.SetMessageBasePath("MSG\\");
  ASSERT_TRUE(base.WriteNewMessage("ECHO1", "VXD", Msg("Long", "All", "Long one", lines)).ok());
  // The options still say 25 rows; the callback's 50 must win. Text then fills rows 8 to 49, with
  // the status bar on row 50.
  terminal_rows_ = 50;
  PickArea(2);
  Keys("4\r");
  Run();
  EXPECT_NE(Row(50).find("[By Larkspur]"), std::string::npos);
  EXPECT_EQ(Row(8), "Line 1");
  EXPECT_EQ(Row(49), "Line 42");  // 42 text rows in the 50-line layout

  PickArea(2);
  Keys("4\r");
  // The top goes from 1 to 43, and the next page would start past the end, so it stops with the
  // last line, 60, at the top.
  for (int i = 0; i < 4; ++i) Alt(scan::kPgDn);
  Run();
  EXPECT_EQ(Row(8), "Line 60");
  EXPECT_EQ(Row(9), "");

  PickArea(2);
  Keys("4\r");
  Alt(scan::kPgDn);
  Alt(scan::kDown);
  Alt(scan::kPgUp);
  Alt(scan::kPgUp);
  Alt(scan::kDown);
  Run();
  EXPECT_EQ(Row(8), "Line 2");
}

TEST_F(ReaderSession, DoctorAndFlagBoxRewriteTheHeader) {
  PickArea(2);
  Alt(scan::kAltD);
  // In the header doctor a digit picks the field and the text follows at once: 4 is the subject, 2
  // the addressee. Q keeps the changes, while A, used on message 2 below, drops them.
  Keys("4New subject\r");
  Keys("2bob brown\r");
  Keys("Q");
  Alt(scan::kAltF);
  // Each control key flips its bit. CTRL-C sets crash, and CTRL-K pressed twice cancels itself
  // out, so crash is the only bit left in the file.
  Ctrl('C');
  Ctrl('K');
  Ctrl('K');
  Keys("\x1b");
  Alt(scan::kRight);
  Alt(scan::kAltD);
  Keys("4Thrown away\r");
  Keys("A");
  Alt(scan::kAltF);
  Ctrl('P');
  Run();
  msgbase::MessageHeader m = Read("ECHO1", "VXD", true, 1);
  EXPECT_EQ(m.subject, "New subject");
  EXPECT_EQ(m.to, "Bob Brown");
  EXPECT_EQ(m.attribute, msgbase::attr::kCrash);
  // Rewriting the header must leave the two text lines in place.
  EXPECT_EQ(m.line_count, 2);
  EXPECT_EQ(Read("ECHO1", "VXD", true, 2).subject, "Topic 2");
  // The keys ran out with the flag box open on message 2: it shows the change.
  EXPECT_EQ(Row(4).substr(31), "\xB3  *CTRL-P Private     \xB3");
  EXPECT_EQ(Row(5).substr(31), "\xB3   CTRL-C Crash       \xB3");
}

TEST_F(ReaderSession, ManagementListShowsHeadersAndSelects) {
  PickArea(1);
  Alt(scan::kAltM);
  Run();
  EXPECT_EQ(Row(2),
            "Num  From             To               Subject                           P  R  F");
  // The message is both private and sent; only the private bit has a column here.
  EXPECT_EQ(Row(4), "  1  Bob              Sysop            Fido one                          *");
  PickArea(2);
  Alt(scan::kAltM);
  // The bar starts on the current message, 1, so two steps down choose 3.
  Alt(scan::kDown);
  Alt(scan::kDown);
  Keys("\r");
  Run();
  EXPECT_EQ(Row(2).substr(0, 13), "       Num: 3");
}

TEST_F(ReaderSession, RelativeSizesListAndSelect) {
  Alt(scan::kAltS);
  Run();
  EXPECT_EQ(Row(4), "ECHO1          VXMS     3  " + std::string(53, '*'));
  // One message against the largest area's three gives 53 / 3, about 17.7, shown as 18 stars.
  EXPECT_EQ(Row(5), "FIDOECHO       FIDO     1  " + std::string(18, '*'));
  Alt(scan::kAltS);
  Alt(scan::kDown);
  Keys("\r");
  Run();
  EXPECT_EQ(Row(25).substr(20, 10), "FIDOECHO  ");
}

TEST_F(ReaderSession, NetmailEntryKeepsTheAddressAndHasNoOrigin) {
  Alt(scan::kAltE);
  Keys("bob smith\r");
  // The field already holds 250/9, so a bare ENTER addresses the message to this system.
  Keys("\r");  // the address: Enter keeps this system
  Keys("Hello\r");
  Keys("N");
  Keys("Netmail text");
  Alt(scan::kAltS);
  Run();
  msgbase::MessageHeader m = Read("NETMAIL", "NET", false, 1);
  EXPECT_EQ(m.to, "Bob Smith");
  EXPECT_EQ(m.dest_net, 250);
  EXPECT_EQ(m.dest_node, 9);
  EXPECT_EQ(m.orig_net, 250);
  ASSERT_GE(m.line_count, 2);
  // One control line, then the text at once. The loop below looks for a tear line or origin line,
  // which belong to echo areas and not to netmail.
  EXPECT_EQ(m.lines[0].substr(0, 7), "\x01MSGID:");  // no INTL: the zone is not known
  EXPECT_EQ(m.lines[1].substr(0, 12), "Netmail text");
  for (int i = 0; i < m.line_count; ++i) {
    EXPECT_EQ(m.lines[i].find("Origin"), std::string::npos);
    EXPECT_EQ(m.lines[i].find("---"), std::string::npos);
  }
  EXPECT_EQ(Row(3), "      From: SYSOP, 250/9");
}

// The reader's posts carry the control lines the board's own do, from the
// board's own serial file: MSGID with this system's address, REPLY to the
// MSGID a reply answers, and INTL (with TOPT for a point) in netmail, whose
// reply goes back to the zone the original came from; a forwarded copy gets
// a MSGID of its own.
TEST_F(ReaderSession, PostsCarryMsgidReplyAndIntlAsTheBoardsDo) {
  dir_.Write("AREAS.BBS",
             "; areas\r\nTest Board\r\n-SYSNAME sysop\r\n-NODE "
             "2:250/9\r\n-MESSAGEPATH MSG\\\r\n"
             "-NETMAIL NET\r\n-FIDO\r\nFD FIDOECHO\r\n-VX\r\nVXD ECHO1\r\n");
  // Serials the board has handed out already: the reader's come after them.
  dir_.Write("MSGID.KT3", std::string("\x00\x00\xff\x7f", 4));
  msgbase::MessageBase base(dir_.fs);
  base.SetMessageBasePath("MSG\\");
  base.SetAreaFormat(msgbase::AreaFormat::kVx);
  // Checks the numbers 4 and 1 at once, because the cases below open these messages by number to
  // answer or forward them.
  ASSERT_EQ(*base.WriteNewMessage(
                "ECHO1", "VXD",
                Msg("Far Away", "Sysop", "Tossed", {"\x01MSGID: 3:633/267 0000002a", "Hi"})),
            4);
  base.SetAreaFormat(msgbase::AreaFormat::kFido);
  msgbase::MessageHeader point = Msg(
      "Far Point", "Sysop", "Netmail",
      {"\x01INTL 2:250/9 3:633/267", "\x01" "FMPT 5", "\x01MSGID: 3:633/267.5 12345678", "Hi"});
  point.orig_net = 633;
  point.orig_node = 267;
  ASSERT_EQ(*base.WriteNewMessage("NETMAIL", "NET", point), 1);

  struct Case {
    const char* name;
    std::function<void()> keys;
    const char* tag;
    const char* dir;
    bool vx;
    int number;
    std::vector<std::string> kludges;
  } const kCases[] = {
      {"new echo message",
       [&] {
         PickArea(2);
         Alt(scan::kAltE);
         Keys("Somebody\rSubject here\rN");
         Keys("text");
         Alt(scan::kAltS);
       },
       "ECHO1", "VXD", true, 5, {"^AMSGID: 2:250/9 7fff0001"}},
      {"reply in an echo area",
       [&] {
         PickArea(2);
         Keys("4\r");
         Alt(scan::kAltR);
         Keys("NN");  // not private, no quote
         Keys("Thanks");
         Alt(scan::kAltS);
       },
       "ECHO1", "VXD", true, 6,
       {"^AMSGID: 2:250/9 7fff0002", "^AREPLY: 3:633/267 0000002a"}},
      {"new netmail",
       [&] {
         Alt(scan::kAltE);
         // The address is typed without a zone; INTL fills in this system's zone 2 for it.
         Keys("bob smith\r250/5\rHello\rN");
         Keys("To another system");
         Alt(scan::kAltS);
       },
       "NETMAIL", "NET", false, 2, {"^AINTL 2:250/5 2:250/9", "^AMSGID: 2:250/9 7fff0003"}},
      {"netmail reply to a point in another zone",
       [&] {
         // The original came from point 5 of 3:633/267. INTL names the node without the point, and
         // TOPT carries the 5.
         Keys("1\r");
         Alt(scan::kAltR);
         Keys("NN");
         Keys("Back to you");
         Alt(scan::kAltS);
       },
       "NETMAIL", "NET", false, 3,
       {"^AINTL 3:633/267 2:250/9", "^ATOPT 5", "^AMSGID: 2:250/9 7fff0004",
        "^AREPLY: 3:633/267.5 12345678"}},
      // Under the original's MSGID a forwarded copy would be dropped as a duplicate.
      {"forwarded copy",
       [&] {
         PickArea(2);
         Keys("4\r");
         Alt(scan::kAltW);
         Keys("Y");
         Keys("carol jones\r");
       },
       "ECHO1", "VXD", true, 7, {"^AMSGID: 2:250/9 7fff0005"}},
  };
  // The cases build on each other: serials rise by one from case to case, and so do the message
  // numbers within an area. Reordering them, or adding one in between, changes the expected values
  // after it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.keys();
    Run();
    const msgbase::MessageHeader m = Read(c.tag, c.dir, c.vx, c.number);
    std::vector<std::string> kludges;
    for (int i = 0; i < m.line_count; ++i) {
      std::string l = m.lines[i];
      if (!l.starts_with('\x01')) continue;
      if (l.back() == '\r') l.pop_back();
      // Writes the control byte as ^A so that a failed comparison can be read.
      kludges.push_back("^A" + l.substr(1));
    }
    EXPECT_EQ(kludges, c.kludges);
    // Makes sure there is a line after the control lines, which the next check indexes.
    ASSERT_GT(m.line_count, static_cast<int>(c.kludges.size()));
    EXPECT_FALSE(m.lines[c.kludges.size()].starts_with('\x01'));  // in front of the text
  }
}

TEST_F(ReaderSession, NewNetmailGoesToTheAddressTyped) {
  Alt(scan::kAltE);
  Keys("bob smith\r");
  Keys("250/5\r");
  Keys("Hello\r");
  Keys("N");
  Keys("To another system");
  Alt(scan::kAltS);
  Run();
  msgbase::MessageHeader m = Read("NETMAIL", "NET", false, 1);
  EXPECT_EQ(m.to, "Bob Smith");
  EXPECT_EQ(m.dest_net, 250);
  EXPECT_EQ(m.dest_node, 5);
  // Typing another address changes the destination only; the origin stays this system, node 9.
  EXPECT_EQ(m.orig_node, 9);
  EXPECT_EQ(Row(4), "        To: Bob Smith, 250/5");
}

TEST_F(ReaderSession, CtrlKeysInTheHeaderChangeTheNewMessagesFlags) {
  PickArea(2);
  Alt(scan::kAltE);
  Keys("x");
  // Pressed inside the To field, CTRL-P and CTRL-D set the private and hold bits and add nothing
  // to the name, which is stored as "X".
  Ctrl('P');
  Ctrl('D');
  Keys("\r");
  Keys("subj\r");
  Keys("N");
  Keys("t");
  Alt(scan::kAltS);
  Run();
  msgbase::MessageHeader m = Read("ECHO1", "VXD", true, 4);
  EXPECT_EQ(m.to, "X");
  EXPECT_EQ(m.attribute, msgbase::attr::kLocal | msgbase::attr::kPrivate | msgbase::attr::kHold);
}

TEST_F(ReaderSession, LoginAgainSavesTheFirstUserAndAsksTheName) {
  dir_.Write("2.UDF", FormatUdf({"OTHER ONE", "", "None", "", ""}));
  // The second user has a lastread of his own in ECHO1, so the 3 on the screen can only come from
  // this file and not from the first user's position, 2.
  dir_.Write("2.LST", "ECHO1\r\n3\r\n");
  PickArea(2);
  Alt(scan::kRight);
  Alt(scan::kAltL);
  Keys("other one\r");
  Keys("Y");
  PickArea(2);
  Run();
  // The first user's position was stored at the change of user; the exit of the run saves for the
  // second one.
  EXPECT_NE(dir_.Read("1.LST").find("ECHO1\r\n2\r\n"), std::string::npos);
  EXPECT_EQ(Row(25).substr(0, 11), "(OTHER ONE)");
  EXPECT_EQ(Row(2).substr(0, 13), "       Num: 3");
}

TEST_F(ReaderSession, HelpScreenAndBackToTheMessage) {
  PickArea(2);
  Alt(scan::kAltH);
  Run();
  EXPECT_EQ(Row(4), "         VXReader");
  EXPECT_EQ(Row(16), "         ALT-I  Toggle showing of Seenby/path/etc");
  PickArea(2);
  Alt(scan::kAltH);
  // A key closes the help and is used up by it; the message screen comes back.
  Keys(" ");
  Run();
  EXPECT_EQ(Row(3), "      From: Alice Able");
}

}  // namespace
}  // namespace kite::reader
