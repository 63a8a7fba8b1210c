// The parts of logon and of the caller's settings that need no session: the
// name-line echo and split, the name and alias rules of registration, phone
// numbers, and the checks that decide whether call-back may dial a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/util/strings.h"

namespace kite::host {

// At most this many characters are kept at the name prompt.
inline constexpr size_t kNameLineMax = 30;

// Echo of the name prompt, one character at a time. Text is kept as typed;
// only the echo shows capital initials (letters A-Z only), and everything
// after a ';' echoes as '*' so a password typed on the name line is never
// shown.
class NameLineEditor {
 public:
  // Takes one character (already passed through ReadInputChar: no control
  // characters but backspace, tab and CR). Returns what to echo; empty when
  // the character was ignored. A CR is not taken: the caller ends the line.
  std::string Take(char c);
  const std::string &text() const { return text_; }

 private:
  std::string text_;
};

struct NameLine {
  std::string name;      // upper-cased, without leading/trailing spaces
  std::string password;  // as typed (case kept); empty when none was given
};

// Splits the name prompt's text: with more than two characters and a ';'
// that is not the last one, the password is what follows the first ';'.
NameLine SplitNameLine(std::string_view text);

// What the name loop says about a split name line.
enum class NameProblem {
  kNone,
  kOneWord,        // "Your name MUST be two or more words."
  kSemicolonLeft,  // "Possible entries are:" ...
};
NameProblem CheckNameLine(const NameLine &line);

// Why a not-found name may not be registered.
enum class RegistrationRefusal {
  kNone,
  kReserved,    // "NOBODY", or SYSOPNAME when the sysop's record is taken
  kSysopFirst,  // record 1 is the sysop's: nobody else registers before it
};
// `sysop_record_exists`: the user file already has record 1. The sysop's
// own record is created by registering under SYSOPNAME while it is missing.
RegistrationRefusal CheckNewUserName(std::string_view upper_name, std::string_view sysop_name,
                                     bool sysop_record_exists);

// True when `alias` (any case) may not be used by user number `self` because
// it is another user's name or alias. `names` and `aliases` are indexed by
// record number (record 0 is the placeholder and never conflicts).
bool AliasTaken(std::string_view alias, size_t self, const std::vector<std::string> &names,
                const std::vector<std::string> &aliases);

// Keeps the digits 0-9 of a typed phone number and, when more than ten
// remain, the last ten.
std::string KeepPhoneDigits(std::string_view typed);

// "619-555-1234" from "6195551234". Shorter text is formatted as far as it
// goes (no dangling "-").
std::string FormatPhone(std::string_view digits);

// The graphics mode a letter of the graphics question stands for: N 0,
// A 1, C 2, M 3 (upper case only); -1 for any other.
int GraphicsModeFromLetter(char letter);

// The verdict on a data phone for call-back, in the order the command checks.
enum class CallBackVerdict {
  kDial,          // `dial` holds the number to dial
  kIllegal,       // listed in BADPHONE.TXT, or a 911 area code or exchange
  kInvalid,       // not exactly ten digits
  kLongDistance,  // outside HOMECODE without LONGDISTCALLBACK
};

struct CallBackNumber {
  CallBackVerdict verdict = CallBackVerdict::kInvalid;
  std::string dial;  // only digits: it goes into a modem command
};

// `bad_lines` are the lines of BADPHONE.TXT (blank lines are ignored: they
// would otherwise match every number).
CallBackNumber CheckCallBackNumber(std::string_view data_phone,
                                   const std::vector<std::string> &bad_lines,
                                   std::string_view home_code, bool long_distance);

}  // namespace kite::host
