#include "platform/terminal_keys.h"

#include <algorithm>

#include "platform/cp437.h"

namespace kite::platform {

namespace {

constexpr uint8_t kEscKey = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDel = 127;
// Parameter bytes a sequence may carry; more is garbage, dropped so that a
// hostile line cannot make the buffer grow.
constexpr size_t kMaxParameterBytes = 16;

// The sequences we know. `intro` is '[' (CSI), 'O' (SS3) or 0 (either);
// `number` is the first parameter of a '~' sequence (letter finals take any).
struct SequenceKey {
  char intro;
  int number;
  char final_byte;
  uint8_t scan;
};
constexpr SequenceKey kSequenceKeys[] = {
    // Cursor keys, both cursor modes; xterm's Home and End.
    {0, 0, 'A', scan::kUp},
    {0, 0, 'B', scan::kDown},
    {0, 0, 'C', scan::kRight},
    {0, 0, 'D', scan::kLeft},
    {0, 0, 'H', scan::kHome},
    {0, 0, 'F', scan::kEnd},
    // F1..F4 (VT100 PF keys; xterm sends CSI 1;m P.. with a modifier).
    {0, 0, 'P', scan::kF1},
    {0, 0, 'Q', scan::kF1 + 1},
    {'O', 0, 'R', scan::kF1 + 2},
    {0, 0, 'S', scan::kF1 + 3},
    // What BBS terminal programs send for End, Insert and the paging keys.
    {'[', 0, 'K', scan::kEnd},
    {'[', 0, 'R', scan::kEnd},
    {'[', 0, 'n', scan::kIns},
    {'[', 0, 'q', scan::kPgDn},
    {'[', 0, 'r', scan::kPgUp},
    // VT220 editing keys and function keys.
    {'[', 1, '~', scan::kHome},
    {'[', 7, '~', scan::kHome},
    {'[', 2, '~', scan::kIns},
    {'[', 3, '~', scan::kDel},
    {'[', 4, '~', scan::kEnd},
    {'[', 8, '~', scan::kEnd},
    {'[', 5, '~', scan::kPgUp},
    {'[', 6, '~', scan::kPgDn},
    {'[', 11, '~', scan::kF1},
    {'[', 12, '~', scan::kF1 + 1},
    {'[', 13, '~', scan::kF1 + 2},
    {'[', 14, '~', scan::kF1 + 3},
    {'[', 15, '~', scan::kF1 + 4},
    {'[', 17, '~', scan::kF1 + 5},
    {'[', 18, '~', scan::kF1 + 6},
    {'[', 19, '~', scan::kF1 + 7},
    {'[', 20, '~', scan::kF1 + 8},
    {'[', 21, '~', scan::kF1 + 9},
};

std::optional<uint8_t> LookUp(char intro, int number, char final_byte) {
  for (const SequenceKey& k : kSequenceKeys) {
    if (k.final_byte != final_byte || (k.intro != 0 && k.intro != intro)) continue;
    if (final_byte == '~' && k.number != number) continue;
    return k.scan;
  }
  return std::nullopt;
}

std::optional<uint8_t> AltScan(char c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kFirst[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    const size_t i = kRows[r].find(c);
    if (i != std::string_view::npos) return static_cast<uint8_t>(kFirst[r] + i);
  }
  return std::nullopt;
}

bool IsParameterByte(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// The numbers of a parameter string ("1;5" -> 1, 5); absent ones are 0.
void Parameters(std::string_view params, int* first, int* second) {
  *first = *second = 0;
  int* n = first;
  for (char c : params) {
    if (c == ';') {
      if (n == second) break;
      n = second;
    } else {
      *n = std::min(*n * 10 + (c - '0'), 1000);
    }
  }
}

// Length of the UTF-8 sequence starting with `lead` (0: not a lead byte).
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<uint8_t>(cp);
  for (int i = 128; i < 256; ++i) {
    if (Cp437ToUnicode(static_cast<uint8_t>(i)) == cp) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

bool TerminalKeyDecoder::incomplete() const {
  if (buf_.empty()) return false;
  const uint8_t lead = static_cast<uint8_t>(buf_[0]);
  if (lead == kEscKey) {
    if (buf_.size() == 1) return true;
    if (buf_[1] == 'O') return buf_.size() < 3;
    if (buf_[1] != '[') return false;
    if (buf_.size() - 2 > kMaxParameterBytes) return false;
    return std::all_of(buf_.begin() + 2, buf_.end(), IsParameterByte);
  }
  if (!options_.utf8) return false;
  const size_t n = Utf8Length(lead);
  return n > 0 && buf_.size() < n;
}

std::optional<int64_t> TerminalKeyDecoder::PartialDeadline() const {
  if (!partial_since_ || !incomplete()) return std::nullopt;
  return *partial_since_ + options_.escape_wait_ms;
}

std::optional<Key> TerminalKeyDecoder::Next(int64_t now_ms) {
  if (!incomplete()) {
    partial_since_.reset();
    return Next(false);
  }
  if (!partial_since_) partial_since_ = now_ms;
  if (now_ms - *partial_since_ < options_.escape_wait_ms) return std::nullopt;
  partial_since_.reset();
  return Next(true);
}

// The key of the complete escape sequence at the front (removed from the
// buffer), or nullopt when it names no key we have (removed as well).
std::optional<Key> TerminalKeyDecoder::DecodeSequence() {
  const char second = buf_[1];
  if (second == '[' || second == 'O') {
    // Parameters then one final byte (SS3 has none of the first).
    size_t i = 2;
    if (second == '[') {
      while (i < buf_.size() && IsParameterByte(buf_[i]) && i - 2 < kMaxParameterBytes) ++i;
    }
    if (i >= buf_.size() || IsParameterByte(buf_[i])) {
      // Parameters past the limit: garbage, dropped with their final byte.
      while (i < buf_.size() && IsParameterByte(buf_[i])) ++i;
      buf_.erase(0, std::min(i + 1, buf_.size()));
      return std::nullopt;
    }
    int number = 0, modifier = 0;
    Parameters(std::string_view(buf_).substr(2, i - 2), &number, &modifier);
    const char final_byte = buf_[i];
    buf_.erase(0, i + 1);
    std::optional<uint8_t> sc = LookUp(second, number, final_byte);
    if (!sc) return std::nullopt;
    // xterm's modifier is 1 + a bit mask (shift 1, alt 2, ctrl 4).
    const bool ctrl = modifier >= 2 && ((modifier - 1) & 4) != 0;
    if (ctrl && *sc == scan::kLeft) sc = scan::kCtrlLeft;
    if (ctrl && *sc == scan::kRight) sc = scan::kCtrlRight;
    return Key{0, *sc};
  }
  if (!options_.alt_keys) {
    buf_.erase(0, 1);  // the Esc key; what follows is read afresh
    return Key{kEscKey, 0};
  }
  buf_.erase(0, 2);
  if (auto sc = AltScan(second)) return Key{0, *sc};
  if (second == static_cast<char>(kEscKey)) {  // ESC ESC: the Esc key, then the second afresh
    buf_.insert(buf_.begin(), static_cast<char>(kEscKey));
    return Key{kEscKey, 0};
  }
  // Alt with something that is no letter: give the plain character.
  const uint8_t ch = static_cast<uint8_t>(second);
  return Key{static_cast<uint8_t>(ch == kDel && options_.del_is_backspace ? kBackspace : ch), 0};
}

std::optional<Key> TerminalKeyDecoder::Next(bool esc_timed_out) {
  while (!buf_.empty()) {
    const uint8_t lead = static_cast<uint8_t>(buf_[0]);
    if (incomplete()) {
      if (!esc_timed_out) return std::nullopt;
      if (lead == kEscKey && buf_.size() == 1) {
        buf_.clear();
        return Key{kEscKey, 0};
      }
      if (lead == kEscKey && buf_[1] == 'O') {
        buf_.erase(0, 1);  // ESC and then 'O' typed, read afresh
        return Key{kEscKey, 0};
      }
      buf_.clear();  // a cut-off sequence or UTF-8 start: nothing of it is typed
      return std::nullopt;
    }
    if (lead == kEscKey) {
      if (std::optional<Key> k = DecodeSequence()) return k;
      continue;  // a key we have no PC counterpart for
    }
    const size_t n = options_.utf8 ? Utf8Length(lead) : 0;
    if (n > 0) {
      char32_t cp = lead & (0x7F >> n);
      for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<uint8_t>(buf_[i]) & 0x3F);
      buf_.erase(0, n);
      return Key{UnicodeToCp437(cp).value_or('?'), 0};
    }
    buf_.erase(0, 1);
    if (lead >= 0x80) {
      if (options_.utf8) continue;  // a stray continuation byte
      return Key{lead, 0};
    }
    if (lead == kDel && options_.del_is_backspace) return Key{kBackspace, 0};
    if (lead == 0) continue;  // a NUL would read as an extended key
    return Key{lead, 0};
  }
  return std::nullopt;
}

}  // namespace kite::platform
