/*
 * Runs the mail and lastread commands against an in-memory file system, once with areas in the Vx
 * format and once with Fido folders. Run supplies the typed answers, Output hands over the screen
 * text gathered since it was last called, and the tests then look at that text, the files and the
 * lastread entries. External programs and the file transfer are replaced by two recording fakes,
 * so a test can choose an exit code and see what was run or sent. A lastread of 30000 or more
 * carries the ignore mark: 30012 is message 12 in an ignored area.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/services/external_runner.h"
#include "host/core/services/file_sender.h"
#include "host/messages/mail_commands.h"
#include "host/messages/message_session_fixture.h"
#include "msgbase/vx/vx_base.h"

namespace kite::host {
namespace {

using msgbase::AreaFormat;
namespace attr = msgbase::attr;

// Records what it was asked to run and answers with a set exit code; a
// "KITEARC.BAT A out in" run makes `out` as the archiver would.
class FakeRunner : public ExternalRunner {
 public:
  explicit FakeRunner(platform::MemFileSystem* fs) : fs_(fs) {}
  // Each run is recorded before the code is looked at, so failed runs show in runs too. Nothing is
  // made or renamed unless code is 0.
  Result<int> RunExternal(Session&, const ExternalCommand& c) override {
    runs.push_back(c.argv);
    // The arguments are shell, script, A, archive and mail file, so argv[3] is the output. With a
    // failing code no archive appears.
    if (code == 0 && c.argv.size() == 5 && c.argv[1] == "KITEARC.BAT") {
      (void)fs_->WriteFile(c.argv[3], "archived");
    }
    if (code == 0 && c.argv.size() == 3 && c.argv[2].rfind("CONFREN", 0) == 0 && renumber) {
      renumber();
    }
    return code;
  }
  platform::MemFileSystem* fs_;
  int code = 0;
  std::function<void()> renumber;  // what the rename pass does to the folders
  std::vector<std::vector<std::string>> runs;
};

// Reads the file during the call, because DownloadMailFile deletes the archive right after it;
// sent holds path=content for each call.
class FakeSender : public FileSender {
 public:
  explicit FakeSender(platform::MemFileSystem* fs) : fs_(fs) {}
  bool SendFileByPath(Session&, const std::string& path) override {
    auto text = fs_->ReadFile(path);
    sent.push_back(path + "=" + (text.ok() ? *text : "<missing>"));
    return true;
  }
  platform::MemFileSystem* fs_;
  std::vector<std::string> sent;
};

// The registry owns both fakes; runner_ and sender_ are plain pointers for setting them up and
// reading them.
class MailTest : public MessageSessionTest {
 protected:
  void SetUp() override {
    MessageSessionTest::SetUp();
    auto runner = std::make_unique<FakeRunner>(&fs_);
    runner_ = runner.get();
    registry_.Provide<ExternalRunner>(std::move(runner));
    auto sender = std::make_unique<FakeSender>(&fs_);
    sender_ = sender.get();
    registry_.Provide<FileSender>(std::move(sender));
  }
  // Returns the new message's number and goes back to the area selected before, so the test's
  // current area does not change.
  int PostIn(int area, const std::string& from, const std::string& to, const std::string& subject,
             std::vector<std::string> lines = {"text"}, uint16_t attribute = 0) {
    const int was = s_->area_number;
    SelectArea(*s_, area);
    const int n = Post(*s_, from, to, subject, std::move(lines), attribute);
    SelectArea(*s_, was);
    return n;
  }
  // Indexed by the area number itself, while control.areas counts from 0: area 2 is last_read[2]
  // but areas[1]. The reference lets a test set the value.
  uint16_t& Entry(int area) { return s_->user.last_read[static_cast<size_t>(area)]; }

  FakeRunner* runner_ = nullptr;
  FakeSender* sender_ = nullptr;
};

TEST_P(MailTest, NewMailCheckMarksWhatTheCallerHasNotAnswered) {
  const int open = PostIn(1, "Mary Jones", "John Smith", "Are you there?");
  const int answered = PostIn(1, "Mary Jones", "JOHN SMITH", "Lunch", {"x"}, attr::kReceived);
  const int reply = PostIn(1, "John Smith", "Mary Jones", "Re: Lunch");
  // Store the link from the question to its reply; message 2 must then be listed but not marked.
  msgbase::MessageHeader h = Stored(*s_, answered);
  h.next_reply = static_cast<int16_t>(reply);
  ASSERT_TRUE(Base(*s_).UpdateMessageHeader(AreaTag(*s_), AreaDir(*s_), answered, h).ok());
  PostIn(1, "Mary Jones", "Peter Pan", "Not for John");
  PostIn(1, "Mary Jones", "John Smith", "Private to another", {"x"}, attr::kPrivate);
  PostIn(2, "Peter Pan", "John Smith", "In an ignored area");
  Entry(2) = 30000;

  Run("Y\r", NewMailCheck);
  const std::string out = Output();
  EXPECT_NE(out.find("International Confrences Set to IGNORE will not be checked"),
            std::string::npos);
  // want_open is 51 characters long, so 19 blanks fill it up to 70 before the part with the
  // asterisk.
  const std::string want_open =
      std::string("    1 from Mary Jones") + std::string(9, ' ') + " about Are you there?";
  EXPECT_NE(out.find(want_open + std::string(70 - want_open.size(), ' ') + "       *"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    2 from Mary Jones"), std::string::npos);
  EXPECT_NE(out.find("[RCVD]\r\n"), std::string::npos);          // answered: no asterisk
  EXPECT_NE(out.find("Private to another"), std::string::npos);  // to the caller: visible
  EXPECT_EQ(out.find("Not for John"), std::string::npos);
  EXPECT_EQ(out.find("In an ignored area"), std::string::npos);
  EXPECT_NE(out.find("(An asterisk (*) indicates message has been marked for later retrieval)"),
            std::string::npos);
  EXPECT_TRUE(IsMarked(*s_, 1, open));
  EXPECT_FALSE(IsMarked(*s_, 1, answered));
  EXPECT_EQ(Entry(1), 0);  // the check moves no lastread

  Run("N\r", ReadNewMarks);
  EXPECT_NE(Output().find("Read your new messages now (Y/N) ? "), std::string::npos);
  Run("N\r", NewMailCheck);  // declined: nothing marked, so 69 asks nothing
  Output();
  Run("", ReadNewMarks);
  EXPECT_EQ(Output(), "");
}

TEST_P(MailTest, IgnoreMarksAndUnreadCounts) {
  // Ten messages and a lastread of 7 leave 3 unread; area 2 has one message and a lastread of 0,
  // so 1.
  for (int i = 0; i < 10; ++i) PostIn(1, "Mary Jones", "All", "m" + std::to_string(i));
  PostIn(2, "Mary Jones", "All", "echo");
  Entry(1) = 7;
  Run("", UnreadAreas);
  std::string out = Output();
  EXPECT_NE(out.find("Local chat.....  3 messages     "), std::string::npos) << out;
  EXPECT_NE(out.find("Echo chat......  1 messages     "), std::string::npos);

  Run("I\r2\rI\r250\rQ\r", IgnoreSystem);
  EXPECT_EQ(Entry(2), 30000);
  out = Output();
  EXPECT_NE(out.find("  2 Echo chat   ACTV   "), std::string::npos) << out;
  Run("", UnreadAreas);
  EXPECT_EQ(Output().find("Echo chat"), std::string::npos);
  // L lists area 2 while it is still marked, hence IGNR; A with 2 then takes the 30000 off again.
  Run("L\rA\r2\rQ\r", IgnoreSystem);
  EXPECT_NE(Output().find("  2 Echo chat   IGNR   "), std::string::npos);
  EXPECT_EQ(Entry(2), 0);
}

TEST_P(MailTest, AutoDisplayStoresTheHighestNumber) {
  s_->control.areas[1].kind = kAreaKindAuto;
  PostIn(2, "Board Keeper", "All", "News one");
  PostIn(2, "Board Keeper", "All", "News two");
  Entry(2) = 1;
  Run(std::string("x") + kPause + "x", AutoDisplayAreas);
  const std::string out = Output();
  EXPECT_EQ(out.find("News one"), std::string::npos);
  EXPECT_NE(out.find("News two"), std::string::npos);
  EXPECT_EQ(Entry(2), 2);
  EXPECT_EQ(s_->area_number, 1);
  Entry(2) = 40;  // above the highest: nothing shown, the highest stored
  Run("", AutoDisplayAreas);
  EXPECT_EQ(Output().find("News"), std::string::npos);
  EXPECT_EQ(Entry(2), 2);
}

TEST_P(MailTest, PackingFiltersTheTextAndAsksForSingleLetters) {
  // Writes the header first; PackArea then appends its messages after it.
  Run("", TakeOverMailFile);
  PostIn(1, "Mary Jones", "John Smith", "Hello",
         {"\x01MSGID: 2:250/1 1", "Hello John", "--- tear", "SEEN-BY: 250/1", "PATH: 250/1",
          "AREA lines of text stay"});
  PostIn(1, "Mary Jones", "Peter Pan", "Secret", {"hidden"}, attr::kPrivate);
  PostIn(1, "Peter Pan", "All", "Public", {"for all"});
  Output();
  // PF is refused and the prompt comes again; A with 1 to 3 then covers all three messages, of
  // which the private one between two others must be left out.
  Run("PF\rA\r1\r3\r", PackArea);
  const std::string out = Output();
  EXPECT_NE(out.find("Please answer with F,T,P,A,Q."), std::string::npos);
  const std::string mail = *fs_.ReadFile("PACK1.KT3");
  EXPECT_EQ(mail.rfind("JOHN SMITH\r\n\r\nPackaged User Mail\r\n------------------\r\n", 0), 0u);
  EXPECT_NE(mail.find(" Number: 1\r\n"), std::string::npos);
  // The two kept lines must touch: a dropped line leaves no blank line behind.
  EXPECT_NE(mail.find("Hello John\r\nAREA lines of text stay\r\n"), std::string::npos) << mail;
  for (const char* gone : {"MSGID", "--- tear", "SEEN-BY", "PATH:", "hidden"}) {
    EXPECT_EQ(mail.find(gone), std::string::npos) << gone;
  }
  EXPECT_NE(mail.find("for all"), std::string::npos);

  Run("T\r3\r1\r", PackArea);
  EXPECT_NE(Output().find("Invalid message numbers!"), std::string::npos);
}

TEST_P(MailTest, MailFileBelongsToItsCallerAndTheArchiveIsNeverStale) {
  // The first line names the owner, who is not the present caller, so this mail and its archive
  // must both go.
  ASSERT_TRUE(fs_.WriteFile("PACK1.KT3", "MARY JONES\r\n\r\nher mail\r\n").ok());
  ASSERT_TRUE(fs_.WriteFile("ARCPACK1.KT3", "her old archive").ok());
  Run("", TakeOverMailFile);
  EXPECT_NE(Output().find("Last User: Mary Jones"), std::string::npos);
  EXPECT_EQ(fs_.ReadFile("PACK1.KT3")->find("her mail"), std::string::npos);
  EXPECT_FALSE(fs_.Exists("ARCPACK1.KT3"));

  // Planted so that a failed run would have something old to send.
  ASSERT_TRUE(fs_.WriteFile("ARCPACK1.KT3", "stale").ok());
  runner_->code = 3;  // the archiver fails
  Run("Y\r", DownloadMailFile);
  EXPECT_NE(Output().find("The mail could not be archived; nothing was sent."), std::string::npos);
  EXPECT_TRUE(sender_->sent.empty());
  EXPECT_FALSE(fs_.Exists("ARCPACK1.KT3"));

  runner_->code = 0;
  Run("Y\r", DownloadMailFile);
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0], "ARCPACK1.KT3=archived");
  EXPECT_EQ(runner_->runs.back(),
            (std::vector<std::string>{"/bin/sh", "KITEARC.BAT", "A", "ARCPACK1.KT3", "PACK1.KT3"}));
  EXPECT_FALSE(fs_.Exists("ARCPACK1.KT3"));
  Run("N\r", DownloadMailFile);
  EXPECT_EQ(sender_->sent.back().rfind("PACK1.KT3=JOHN SMITH", 0), 0u);

  Run("Y\r", EraseMailFile);
  EXPECT_FALSE(fs_.Exists("PACK1.KT3"));
  Run("", DownloadMailFile);
  EXPECT_NE(Output().find("No mail present -- Please package it first!"), std::string::npos);
}

TEST_P(MailTest, AdjustLastreadsIsAppliedOnceAndOnlyWhenTheNumbersReallyChanged) {
  // Callers' lastreads in area 1: 7, 30012, 8, 0.
  const std::vector<uint16_t> before = {7, 30012, 8, 0};
  for (uint32_t r = 1; r <= 4; ++r) {
    UserRecord u = *users_->Read(r);
    u.last_read[1] = before[r - 1];
    ASSERT_TRUE(users_->Write(u, r).ok());
  }
  std::vector<uint16_t> want;
  if (GetParam() == AreaFormat::kFido) {
    // Messages 3, 7 and 12 exist, so renumbering makes them 1, 2 and 3.
    for (int n : {3, 7, 12})
      ASSERT_TRUE(fs_.WriteFile("MSG\\LOCAL\\" + std::to_string(n) + ".MSG", "").ok());
    s_->control.config.shell_to_confmail = true;
    runner_->code = 1;  // the renumber tool failed: nothing may move
    Run("", AdjustLastreads);
    for (uint32_t r = 1; r <= 4; ++r) EXPECT_EQ(users_->Read(r)->last_read[1], before[r - 1]);
    runner_->code = 0;
    runner_->renumber = [&] {
      for (auto [from, to] : {std::pair{3, 1}, std::pair{7, 2}, std::pair{12, 3}}) {
        ASSERT_TRUE(fs_.Rename("MSG\\LOCAL\\" + std::to_string(from) + ".MSG",
                               "MSG\\LOCAL\\" + std::to_string(to) + ".MSG")
                        .ok());
      }
      runner_->renumber = nullptr;
    };
    // 7 becomes 2; 12 becomes 3 and keeps its mark; 8 is not an existing message and drops to 0; 0
    // stays.
    want = {2, 30003, 0, 0};
  } else {
    // Two bytes for each old number, low byte first, holding the new one; 0 stands for no entry.
    // Number 7 sits at bytes 12 and 13, number 12 at 22 and 23, and 2000 bytes cover the old
    // numbers 1 to 1000.
    std::string map(2000, '\0');
    auto put = [&](int old_number, int new_number) {
      map[static_cast<size_t>(2 * (old_number - 1))] = static_cast<char>(new_number & 0xff);
      map[static_cast<size_t>(2 * (old_number - 1) + 1)] = static_cast<char>(new_number >> 8);
    };
    put(7, 2);
    put(12, 3);
    ASSERT_TRUE(fs_.WriteFile("MSG\\" + msgbase::VxFileName("LOCAL") + ".RNM", map).ok());
    want = {2, 30003, 0, 0};
  }
  // Applied twice, the map would turn the new 2 into 0, since old number 2 has no entry.
  Run("", AdjustLastreads);
  Run("", AdjustLastreads);  // a second run leaves everything as after the first
  for (uint32_t r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(users_->Read(r)->last_read[1], want[r - 1]);
  }
}

TEST_P(MailTest, SysopLastreadFilesNeverCarryTheIgnoreMark) {
  BecomeUser("BOARD KEEPER");
  s_->control.config.use_lastreads = true;
  // The length is given because the text holds a NUL; the two bytes are 5, low byte first.
  ASSERT_TRUE(fs_.WriteFile("MSG\\LOCAL\\LASTREAD", std::string("\x05\x00", 2)).ok());
  Entry(1) = 30002;  // ignored by the sysop
  LoadSysopLastreads(*s_);
  // The number comes from the file and the mark from the entry: 5 + 30000. Saving goes the other
  // way, so 30009 below is written as 9.
  EXPECT_EQ(Entry(1), 30005);
  Entry(2) = 30009;
  SaveSysopLastreads(*s_);
  EXPECT_EQ(*fs_.ReadFile("MSG\\ECHO\\lastread"), std::string("\x09\x00", 2));
  EXPECT_EQ(*fs_.ReadFile("MSG\\LOCAL\\LASTREAD"), std::string("\x05\x00", 2));  // unchanged
  EXPECT_FALSE(fs_.Exists("MSG\\SYSOP\\lastread"));
}

TEST_P(MailTest, NetmailIsAFidoFolderOnEveryBoard) {
  PostIn(1, "John Smith", "All", "Echo");
  PostIn(4, "John Smith", "Mary Jones", "Netmail");
  EXPECT_TRUE(fs_.Exists("MSG\\NET\\1.MSG"));  // where the tosser and the packer look
  // Area 1 is a folder of .MSG files only in the Fido run, while area 4 is one in both runs.
  EXPECT_EQ(fs_.Exists("MSG\\LOCAL\\1.MSG"), GetParam() == AreaFormat::kFido);
  SelectArea(*s_, 4);
  EXPECT_EQ(Stored(*s_, 1).subject, "Netmail");
}

// Runs each test above once for each format; the lambda puts Vx or Fido into the test name, so a
// failure shows which format it came from.
INSTANTIATE_TEST_SUITE_P(Formats, MailTest, ::testing::Values(AreaFormat::kVx, AreaFormat::kFido),
                         [](const auto& info) {
                           return info.param == AreaFormat::kVx ? "Vx" : "Fido";
                         });

}  // namespace
}  // namespace kite::host
