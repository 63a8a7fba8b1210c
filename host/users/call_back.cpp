// Call-back verification (command 20): hang up, dial the caller's data phone
// and ask the password on the new connection.
#include <string>
#include <vector>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/users/logon.h"
#include "host/users/logon_rules.h"
#include "host/users/user_settings.h"
#include "host/io/fatal.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_line.h"

namespace kite::host {

namespace {

// The caller is told "3 times" in fixed text below, so a change here needs that line changed too.
constexpr int kDialAttempts = 3;
// Counted in one-second carrier checks for each dial; three unanswered dials wait 120 s in all,
// besides the pauses between them.
constexpr int kConnectWaitSeconds = 40;
// DTR pulses of 250 ms while waiting for the carrier to drop: 20 s at most.
constexpr int kHangupPulses = 80;
// The attempt count is also spelled out in the text shown before the password prompt.
constexpr int kPasswordAttempts = 3;

// Restores the colour that was active before, so callers can print the title at any point.
void Title(SessionIo& io) {
  io.SendLine();
  const int saved = io.color();
  io.SetColor(2);
  io.SendLine("                      Call-back user verification system.");
  io.SetColor(saved);
  io.SendLine();
}

// Returns the file's lines for CheckCallBackNumber. A file that cannot be opened or read, or is
// larger than 1 MiB, gives an empty list, and the number is then checked without it.
std::vector<std::string> ReadBadPhones(Session& s) {
  std::vector<std::string> lines;
  auto file = s.fs().Open("BADPHONE.TXT", platform::Access::kRead, platform::Create::kOpenExisting);
  if (!file.ok()) return lines;
  uint64_t size = 0;
  if (!(*file)->Size(&size).ok() || size > (1u << 20)) return lines;
  std::string text(size, '\0');
  size_t got = 0;
  if (!(*file)
           ->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), size), &got)
           .ok()) {
    return lines;
  }
  // Keeps only the bytes really read, so a short read leaves no zero bytes at the end.
  text.resize(got);
  size_t start = 0;
  // Splits at "\n" only, so a "\r" before it stays in the line. The <= also takes the text after
  // the last newline: "123\n" gives "123" and an empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Another validated user with the same data phone, or with the same alias,
// under another name.
enum class Conflict { kNone, kPhone, kAlias };

// Scans the user records from 1 up and returns the first conflict found, testing the phone before
// the alias within a record. A failed count or read is fatal rather than taken as no conflict.
Conflict FindConflict(Session& s) {
  const UserRecord& me = s.user;
  auto count = s.users->Count();
  if (!count.ok()) ThrowFatal(count.status());
  const std::string my_alias = msgbase::UpperCase(msgbase::Trim(me.alias));
  for (uint32_t i = 1; i < *count; ++i) {
    if (i == s.user_number) continue;
    auto rec = s.users->Read(i);
    if (!rec.ok()) ThrowFatal(rec.status());
    // Unvalidated users do not block anybody, and a second record under the same name is not
    // counted as another user.
    if (!rec->validated() || rec->name == me.name) continue;
    if (rec->data_phone == me.data_phone) return Conflict::kPhone;
    // Aliases are compared trimmed and in upper case; an empty one conflicts with nobody.
    if (!my_alias.empty() && msgbase::UpperCase(msgbase::Trim(rec->alias)) == my_alias) {
      return Conflict::kAlias;
    }
  }
  return Conflict::kNone;
}

// Modem commands go to the line itself: between hanging up and the new
// connection there is no carrier, and the session's output would take that
// for the caller leaving.
void ToModem(platform::SerialLine& line, std::string_view text) { (void)line.Send(text); }

}  // namespace

// Runs in a fixed order: refuse unsuitable connections, numbers and users, let the caller confirm,
// hang up, dial, then ask the password. The refusals come before the hang-up and return with the
// caller still connected; once the password has been asked the session is logged off, whatever the
// result.
void CallBackVerification(Session& s) {
  SessionIo& io = s.io();
  platform::Clock& clock = *s.platform().clock;
  io.ClearScreen();
  Title(io);

  // A local session has no line to dial on, and the DTR pulses and modem commands below need a
  // serial one.
  platform::SerialLine* line = io.local() ? nullptr : io.line();
  if (line == nullptr || line->kind() != platform::LineKind::kSerial) {
    io.SendLine("Call-back verification is not available on this connection.");
    io.SendLine();
    return;
  }

  const CallBackNumber number = CheckCallBackNumber(
      s.user.data_phone, ReadBadPhones(s), s.config().home_code, s.config().long_dist_callback);
  switch (number.verdict) {
    case CallBackVerdict::kIllegal: {
      const int saved = io.color();
      io.SetColor(4);
      io.SendLine("Your phone number is illegal. Please contact the sysop for more");
      io.SendLine("information.");
      io.SetColor(saved);
      return;
    }
    case CallBackVerdict::kInvalid:
      io.SendLine("Your data phone number is invalid. Please use the \"Edit Personal");
      io.SendLine("information\"  selection on the following menu, and  change it to");
      io.SendLine("the correct format.");
      io.SendLine();
      return;
    // Long distance is refused only after FindConflict, so a caller with both problems is told
    // about the conflict first.
    case CallBackVerdict::kLongDistance:
    case CallBackVerdict::kDial:
      break;
  }
  switch (FindConflict(s)) {
    case Conflict::kPhone:
      io.SendLine("Your phone number is identical to that of another user on this");
      io.SendLine("system. If there are  two or more  people in your family, then");
      io.SendLine("please contact the sysop for manual validation.");
      io.SendLine();
      return;
    case Conflict::kAlias:
      io.SendLine("Your alias conflicts with that of another registered user. Please");
      io.SendLine("use  the \"Edit Personal Information\"  selection  on the following");
      io.SendLine("menu, and change it.");
      io.SendLine();
      return;
    case Conflict::kNone:
      break;
  }
  if (number.verdict == CallBackVerdict::kLongDistance) {
    io.SendLine("Long distance users cannot be validated through this process. Please");
    io.SendLine("contact the sysop for manual validation.");
    io.SendLine();
    return;
  }

  // Repeats until 4 or 5 is entered. The help texts come back to the menu, and so does any other
  // answer.
  for (;;) {
    io.SendLine();
    io.SendLine();
    io.SendLine("             [1] What is CallBack Validation");
    io.SendLine("             [2] Why is Callback valiadation necessary");
    io.SendLine("             [3] How to make your modem answer the phone");
    io.SendLine("             [4] Activate Validation");
    io.SendLine("             [5] Abort");
    io.SendLine();
    io.SendText("                   Enter option [1..5] ? ");
    const std::string answer(msgbase::Trim(io.InputText()));
    io.ClearScreen();
    Title(io);
    if (answer == "1") ShowTextFile(s, "Callbac1");
    if (answer == "2") ShowTextFile(s, "CallBac2");
    if (answer == "3") ShowTextFile(s, "Callbac3");
    if (answer == "5") return;
    if (answer == "4") break;
  }

  io.SendLine("If  your  modem   is  NOT  Hayse  Compatable,  set  it  for  auto-answer.");
  io.SendLine("Otherwise, when your phone rings, enter \"ATA\" then press Return or Enter.");
  io.SendLine("The bbs will attempt to dial you back 3 times.");
  io.SendLine();
  io.SendLine("Hanging up NOW!");
  io.SendLine();
  s.Log("   call-back verification: dialling " + number.dial);
  (void)line->FlushOutput();
  // Gives the last text time to reach the caller before DTR drops.
  clock.SleepMs(2000);
  int pulses = 0;
  // Carrier is read again before each pulse, and every pulse ends with DTR raised, so the modem is
  // not left with DTR low.
  while (line->Carrier() && pulses < kHangupPulses) {
    line->SetDtr(false);
    clock.SleepMs(250);
    line->SetDtr(true);
    ++pulses;
  }
  if (line->Carrier()) {
    // The modem would not hang up: give up rather than dial over a live call.
    io.SendLine("The modem did not hang up. Call-back verification cancelled.");
    io.ConsoleLine("Call-back: carrier did not drop, attempt ended.");
    s.Log("   call-back verification: carrier did not drop");
    return;
  }
  clock.SleepMs(500);
  // Turns the modem's auto-answer off, so that it does not pick up an incoming call while the
  // board is about to dial.
  ToModem(*line, "ATS0=0\r\n");
  clock.SleepMs(2000);

  // Each round drops DTR for half a second, dials and waits up to 40 s for the carrier. The loop
  // condition reads it again, so a connection made during the pause after the cancel also ends the
  // dialling.
  for (int attempt = 0; attempt < kDialAttempts && !line->Carrier(); ++attempt) {
    line->SetDtr(false);
    clock.SleepMs(500);
    line->SetDtr(true);
    io.ConsoleLine("Dialing " + number.dial);
    ToModem(*line, "ATDT" + number.dial + "\r\n");
    io.ConsoleWrite("Waiting for connection...");
    io.ShowConsole();
    for (int second = 0; second < kConnectWaitSeconds && !line->Carrier(); ++second) {
      io.ConsoleWrite(".");
      io.ShowConsole();
      clock.SleepMs(1000);
    }
    io.ConsoleLine();
    if (line->Carrier()) break;
    ToModem(*line, " ");  // cancels a dial still in progress
    clock.SleepMs(1000);
  }
  if (!line->Carrier()) {
    s.Log("   call-back verification: no connection");
    return;  // the next key wait sees the carrier gone
  }

  clock.SleepMs(1000);
  // Modem messages and line noise from connecting would otherwise be read as the start of the
  // password. Both the line's input and the session's type-ahead have to be emptied.
  line->PurgeInput();
  io.ClearTypeAhead();
  clock.SleepMs(2000);
  io.ClearScreen();
  io.SendLine("Automatic Call validation in progress. You have 3 attempts to enter your");
  io.SendLine("correct password.");
  io.SendLine();
  bool matched = false;
  for (int attempt = 1; attempt <= kPasswordAttempts && !matched; ++attempt) {
    io.SendText("Attempt # [" + std::to_string(attempt) + "] password > ");
    // Checked against the user already logged on in this session; the name is not asked again.
    // Each wrong entry is logged.
    matched = PasswordMatches(s, io.InputPassword(), s.user.name, s.user.password);
    if (!matched) s.Log("   call-back verification: wrong password");
  }
  if (matched) {
    // Sets this one bit and leaves the user's other flags alone.
    s.user.flags |= msgbase::kUserValidated;
    io.SendLine("Validation completed.  Please call back and to take advantage of your");
    io.SendLine("New VALIDATED status!");
    s.Log("   validated by call-back");
  } else {
    io.SendLine("Validation was not successfull.  Please call back and try again.");
  }
  clock.SleepMs(2000);
  // Set after success and failure alike, since both messages ask the user to call back; the pause
  // before it leaves time to read them.
  s.logoff_requested = true;
}

}  // namespace kite::host
