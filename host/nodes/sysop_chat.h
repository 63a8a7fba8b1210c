// The pieces of the sysop page and chat that need no session: the page tunes
// as step lists, the filter for what a caller may put on the sysop's screen,
// and the chat line with its word wrap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kite::host {

inline constexpr int kTuneCount = 8;

struct TuneStep {
  enum class Kind { kBell, kTone, kSilence };
  Kind kind = Kind::kSilence;
  int hz = 0;
  int ms = 0;
};

// Tune `number` (1..8; anything else plays tune 1). `random_below(n)` gives
// 0..n-1 (tune 2 uses random lengths).
std::vector<TuneStep> PageTune(int number, const std::function<int(int)>& random_below);

// Total length of a tune in milliseconds: what a page may hold the node for,
// thirteen times over.
int TuneLengthMs(const std::vector<TuneStep>& tune);

// The next and previous tune numbers, wrapping within 1..8.
int NextTune(int number);
int PreviousTune(int number);

// Keys of the chat itself.
inline constexpr char kChatEsc = 27;
inline constexpr char kChatBackspace = 8;
inline constexpr char kChatReturn = 13;

// True when a key typed by the caller may reach the sysop's screen: printable
// characters and the chat's own keys (backspace, return, ESC). Escape
// sequences and other control characters are dropped.
bool ChatKeyAllowed(uint8_t key);

// The chat line: the cursor column, the current word and the last word
// break, so that a word crossing column 75 moves whole to the next line.
class ChatLine {
 public:
  // What to send to both sides for `key` (not ESC).
  std::string Take(char key);
  int column() const { return column_; }

 private:
  int column_ = 0;
  int word_break_ = -1;  // column after the last blank of this line; -1 none
  std::string word_;
};

}  // namespace kite::host
