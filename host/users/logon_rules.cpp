/*
 * Works out the answers behind the name prompt, registration and call-back from plain strings. The
 * functions use nothing but their arguments; the one state kept between calls is NameLineEditor's
 * text. A typed line passes from Take to SplitNameLine and then CheckNameLine, which relies on a
 * ';' staying in the name when no split was made. Typed phone numbers are reduced to digits first,
 * then formatted or judged for call-back.
 */
#include "host/users/logon_rules.h"

namespace kite::host {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int GraphicsModeFromLetter(char letter) {
  // The order is the result: 'C' is found at index 2, so it gives mode 2. Moving a letter changes
  // the mode it stands for.
  constexpr std::string_view kLetters = "NACM";
  const size_t at = letter == 0 ? std::string_view::npos : kLetters.find(letter);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string NameLineEditor::Take(char c) {
  if (c == '\b') {
    if (text_.empty()) return "";
    text_.pop_back();
    return "\b \b";
  }
  // Tested after backspace, so a full line can still be shortened.
  if (c == '\r' || text_.size() >= kNameLineMax) return "";
  // Looked up before the character is added, so the ';' itself echoes plainly and masking starts
  // with the next one. Working it out from the text each time also ends masking once the ';' is
  // erased.
  const bool masked = text_.find(';') != std::string::npos;
  const bool initial = text_.empty() || text_.back() == ' ';
  text_.push_back(c);
  if (masked) return "*";
  char shown = c;
  if (initial) shown = msgbase::UpperChar(c);
  if (!initial) shown = msgbase::LowerChar(c);
  return std::string(1, shown);
}

NameLine SplitNameLine(std::string_view text) {
  NameLine out;
  std::string_view name = text;
  const size_t semi = text.find(';');
  // "john;" has its ';' at 4, and 4 + 1 is not below the size 5, so it stays whole.
  if (text.size() > 2 && semi != std::string_view::npos && semi + 1 < text.size()) {
    name = text.substr(0, semi);
    out.password = std::string(text.substr(semi + 1));
  }
  out.name = std::string(msgbase::Trim(msgbase::UpperCase(name)));
  return out;
}

NameProblem CheckNameLine(const NameLine &line) {
  // The ';' check comes first: "john;" is a malformed name-and-password
  // entry, and the two example lines say more than the one-word rule.
  if (line.name.find(';') != std::string::npos) return NameProblem::kSemicolonLeft;
  // The ends are already trimmed, so a space left here stands between two words.
  if (line.name.find(' ') == std::string::npos) return NameProblem::kOneWord;
  return NameProblem::kNone;
}

// Only `sysop_name` is normalised here; `upper_name` must arrive upper-cased and trimmed or the
// comparisons miss.
RegistrationRefusal CheckNewUserName(std::string_view upper_name, std::string_view sysop_name,
                                     bool sysop_record_exists) {
  if (upper_name == "NOBODY") return RegistrationRefusal::kReserved;
  const bool is_sysop = upper_name == msgbase::Trim(msgbase::UpperCase(sysop_name));
  if (is_sysop && sysop_record_exists) return RegistrationRefusal::kReserved;
  // Record 1 is the sysop's (the fast logon uses it): a new board takes
  // its sysop's registration before anyone else's.
  if (!is_sysop && !sysop_record_exists) return RegistrationRefusal::kSysopFirst;
  return RegistrationRefusal::kNone;
}

bool AliasTaken(std::string_view alias, size_t self, const std::vector<std::string> &names,
                const std::vector<std::string> &aliases) {
  const std::string want = std::string(msgbase::Trim(msgbase::UpperCase(alias)));
  // Without this, a blank alias would match each user who has none.
  if (want.empty()) return false;
  for (size_t i = 1; i < names.size(); ++i) {
    if (i == self) continue;
    if (std::string(msgbase::Trim(msgbase::UpperCase(names[i]))) == want) return true;
    // `aliases` may be shorter than `names`; records past its end are compared by name alone.
    if (i < aliases.size() && std::string(msgbase::Trim(msgbase::UpperCase(aliases[i]))) == want) {
      return true;
    }
  }
  return false;
}

std::string KeepPhoneDigits(std::string_view typed) {
  std::string digits;
  for (char c : typed) {
    if (IsDigit(c)) digits.push_back(c);
  }
  // Drops from the front, so 16195551234 loses its leading 1.
  if (digits.size() > 10) digits.erase(0, digits.size() - 10);
  return digits;
}

std::string FormatPhone(std::string_view digits) {
  std::string out(digits.substr(0, 3));
  if (digits.size() > 3) out += "-" + std::string(digits.substr(3, 3));
  if (digits.size() > 6) out += "-" + std::string(digits.substr(6, 4));
  return out;
}

CallBackNumber CheckCallBackNumber(std::string_view data_phone,
                                   const std::vector<std::string> &bad_lines,
                                   std::string_view home_code, bool long_distance) {
  CallBackNumber out;
  for (const std::string &line : bad_lines) {
    std::string_view bad = msgbase::Trim(line);
    while (!bad.empty() && (bad.back() == '\r' || bad.back() == '\n' || bad.back() == ' ')) {
      bad.remove_suffix(1);
    }
    // Matches anywhere in the number, not just at its start.
    if (!bad.empty() && data_phone.find(bad) != std::string_view::npos) {
      out.verdict = CallBackVerdict::kIllegal;
      return out;
    }
  }
  // Emergency numbers must never be dialled, whether 911 stands as the area
  // code or as the exchange.
  if (data_phone.substr(0, 3) == "911" ||
      (data_phone.size() >= 6 && data_phone.substr(3, 3) == "911")) {
    out.verdict = CallBackVerdict::kIllegal;
    return out;
  }
  bool all_digits = data_phone.size() == 10;
  for (char c : data_phone) all_digits = all_digits && IsDigit(c);
  if (!all_digits) {
    out.verdict = CallBackVerdict::kInvalid;
    return out;
  }
  const std::string_view area = data_phone.substr(0, 3);
  const std::string_view home = msgbase::Trim(home_code);
  if (area != home && !long_distance) {
    out.verdict = CallBackVerdict::kLongDistance;
    return out;
  }
  out.verdict = CallBackVerdict::kDial;
  // With home 602, 6025551234 dials 5551234, while 6195551234 dials 16195551234.
  out.dial = area == home ? std::string(data_phone.substr(3)) : "1" + std::string(data_phone);
  return out;
}

}  // namespace kite::host
