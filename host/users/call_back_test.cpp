// Call-back verification against a modem on a scripted serial line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/users/logon_session_fixture.h"
#include "host/users/user_settings.h"

namespace kite::host {
namespace {

using testing::HasSubstr;
using testing::Not;

// A serial line with a modem: dropping DTR hangs up (unless the modem is
// stuck), text sent without carrier goes to the modem, and the caller's modem
// answers the n-th dial.
class ModemLine : public platform::ScriptedLine {
 public:
  // The line kind has to be serial: the telnet and stdio kinds are refused by the call-back, as
  // NotAvailableWithoutAModemLine checks.
  ModemLine() : ScriptedLine(platform::LineKind::kSerial) {}

  Status Send(std::span<const uint8_t> bytes) override {
    if (connected_) return ScriptedLine::Send(bytes);
    const std::string text(bytes.begin(), bytes.end());
    modem_ += text;
    // Only a Send that starts with ATDT counts as a dial. The count is lowered before the test, so
    // 1 connects on the first dial, while 0 goes to -1, -2, -3 and never meets zero.
    if (text.rfind("ATDT", 0) == 0 && --answer_on_dial_ == 0) connected_ = true;
    return Status::OK();
  }
  using ScriptedLine::Send;
  bool Carrier() override { return connected_; }
  void SetDtr(bool on) override {
    // Counts each call, also one that raises DTR or is ignored by a stuck modem, so 0 proves that
    // no hang-up was even tried.
    ++dtr_changes_;
    if (!on && !stuck_) connected_ = false;
  }

  std::string modem_;
  int answer_on_dial_ = 1;  // 0 or less: never answers
  bool stuck_ = false;
  int dtr_changes_ = 0;

 private:
  // Starts true because the caller is already on line when the call-back begins.
  bool connected_ = true;
};

class CallBackTest : public LogonSessionTest {
 protected:
  CallBackTest() { platform_.line = &modem_; }

  void SetUp() override {
    LogonSessionTest::SetUp();
    // Leaves the session as logon would for record 2. The record and its number must belong
    // together.
    AddSysopAndJohn();
    s_->user = Stored(2);
    s_->user_number = 2;
    s_->logged_on = true;
  }
  std::string Out() { return modem_.output(); }

  ModemLine modem_;
};

TEST_F(CallBackTest, DialsTheHomeNumberAndValidates) {
  modem_.AddInput("4\r");
  modem_.AddIdle(10);  // the answer comes on the new connection
  modem_.AddInput(
      "wrong\r"
      "secret\r");
  const int64_t start = clock_.MonotonicMs();
  CallBackVerification(*s_);
  // The carrier is up after this one dial, so later text goes to the caller's output and not to
  // modem_.
  EXPECT_EQ(modem_.modem_, "ATS0=0\r\nATDT5551234\r\n");
  EXPECT_TRUE(s_->user.validated());
  EXPECT_TRUE(s_->logoff_requested);
  const std::string out = Out();
  EXPECT_THAT(out, HasSubstr("Hanging up NOW!"));
  // One star for each typed character: five for "wrong", six for "secret".
  EXPECT_THAT(out, HasSubstr("Attempt # [1] password > *****\r\n"));
  EXPECT_THAT(out, HasSubstr("Attempt # [2] password > ******\r\n"));
  EXPECT_THAT(out, HasSubstr("Validation completed."));
  EXPECT_THAT(out, Not(HasSubstr("secret")));
  // PasswordMatches upper-cases what was typed, so a leak from there would show this form.
  EXPECT_THAT(Log(), Not(HasSubstr("SECRET")));
  EXPECT_LT(clock_.MonotonicMs() - start, 60 * 1000);
}

TEST_F(CallBackTest, AModemThatNeverAnswersEndsAfterThreeDials) {
  modem_.answer_on_dial_ = 0;
  modem_.AddInput("4\r");
  const int64_t start = clock_.MonotonicMs();
  CallBackVerification(*s_);
  // With no carrier, the blank sent after each dial also lands in modem_.
  EXPECT_EQ(modem_.modem_, "ATS0=0\r\nATDT5551234\r\n ATDT5551234\r\n ATDT5551234\r\n ");
  EXPECT_FALSE(s_->user.validated());
  EXPECT_FALSE(s_->logoff_requested);
  // 2 + 0.5 + 2 s before dialling, then 3 x (0.5 + 40 + 1) s.
  EXPECT_LE(clock_.MonotonicMs() - start, (5 + 3 * 42) * 1000);
  EXPECT_FALSE(s_->io().CarrierPresent());
}

TEST_F(CallBackTest, ACarrierThatNeverDropsEndsTheAttempt) {
  // DTR drops are ignored, so connected_ stays true and the message below reaches the caller's
  // output.
  modem_.stuck_ = true;
  modem_.AddInput("4\r");
  CallBackVerification(*s_);
  EXPECT_EQ(modem_.modem_, "");
  EXPECT_THAT(Out(), HasSubstr("The modem did not hang up."));
  EXPECT_FALSE(s_->user.validated());
}

TEST_F(CallBackTest, AbortAndHelpFiles) {
  // Only the first help file exists; the second answer must name the missing one and still return
  // to the menu.
  ASSERT_TRUE(fs_.WriteFile("Callbac1", "What it is.\r\n").ok());
  // Keys typed while a file is shown are the file's (stop, pause): wait.
  for (const char* answer : {"1\r", "3\r", "5\r"}) {
    modem_.AddInput(answer);
    modem_.AddIdle(10);
  }
  CallBackVerification(*s_);
  const std::string out = Out();
  EXPECT_THAT(out, HasSubstr("What it is."));
  EXPECT_THAT(out, HasSubstr("File Callbac3 missing - please inform sysop"));
  EXPECT_EQ(modem_.modem_, "");
  EXPECT_EQ(modem_.dtr_changes_, 0);
}

TEST_F(CallBackTest, NumbersThatAreNeverDialled) {
  struct Case {
    const char* name;
    const char* phone;
    const char* other_phone;  // a validated user 3 with this phone ("" none)
    const char* other_alias;
    const char* told;
  } const kCases[] = {
      {"911 exchange", "6029111234", "", "", "Your phone number is illegal."},
      {"listed bad", "6029765555", "", "", "Your phone number is illegal."},
      {"not ten digits", "555123", "", "", "Your data phone number is invalid."},
      {"long distance", "6195551234", "", "", "Long distance users cannot be validated"},
      {"same phone as a validated user", "6025551234", "6025551234", "",
       "identical to that of another user"},
      {"alias of a validated user", "6025551234", "6025550000", "JOHN SMITH",
       "Your alias conflicts"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();  // the sysop and JOHN SMITH again
    // The blank first line must not match all numbers: the later cases expect other messages than
    // "illegal".
    ASSERT_TRUE(fs_.WriteFile("BADPHONE.TXT", "\r\n976\r\n").ok());
    if (*c.other_phone) {
      UserRecord other = MakeUser("ANN LEE", "X");
      other.data_phone = c.other_phone;
      // In the alias case the phones differ, so only the alias can cause the refusal.
      other.alias = c.other_alias;
      other.flags = msgbase::kUserValidated;
      AddUser(other);
    }
    s_->user = Stored(2);
    s_->user.alias = "JOHN SMITH";
    s_->user.data_phone = c.phone;
    s_->user_number = 2;
    s_->logged_on = true;
    // The first two cases expect the same text, so output left over from one could pass the next.
    modem_.ClearOutput();
    CallBackVerification(*s_);
    EXPECT_THAT(Out(), HasSubstr(c.told));
    // The refusal has to come before the menu and before the line is touched.
    EXPECT_THAT(Out(), Not(HasSubstr("Enter option")));
    EXPECT_EQ(modem_.dtr_changes_, 0);
  }
}

class CallBackOffLineTest : public LogonSessionTest {};

TEST_F(CallBackOffLineTest, NotAvailableWithoutAModemLine) {
  for (auto kind : {platform::LineKind::kTelnet, platform::LineKind::kStdio}) {
    SCOPED_TRACE(static_cast<int>(kind));
    platform::ScriptedLine line(kind);
    platform_.line = &line;
    Reset();
    AddSysopAndJohn();
    s_->user = Stored(2);
    s_->user_number = 2;
    CallBackVerification(*s_);
    EXPECT_THAT(line.output(),
                HasSubstr("Call-back verification is not available on this connection."));
    EXPECT_TRUE(line.dtr_changes().empty());
    // The line ends with this pass of the loop, so the session using it must be destroyed first.
    s_.reset();
  }
}

}  // namespace
}  // namespace kite::host
