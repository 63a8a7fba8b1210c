// The pieces of the sysop page and chat that need no session: the page tunes
// as step lists, the filter for what a caller may put on the sysop's screen,
// and the chat line with its word wrap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kite::platform {
class Clock;
class Speaker;
}  // namespace kite::platform

namespace kite::msgbase {
struct HostConfig;
}  // namespace kite::msgbase

namespace kite::host {

class SessionIo;
using msgbase::HostConfig;

inline constexpr int kTuneCount = 8;

// The bell step of a tune is played as this tone (it does not hold the tune).
inline constexpr int kBellHz = 880;
inline constexpr int kBellMs = 100;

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

// ---- The chat and the page, on a session ---------------------------------

// The chat loop: both sides type into one screen, each in its own colour
// (CHATUSERCOLOR for the caller, CHATSYSOPCOLOR for the console); ESC from
// either side ends it and the caller's normal colour comes back. Keys the
// caller sends that are no chat key are dropped. Throws SessionEnded.
void ChatMode(SessionIo& io, const HostConfig& config);

// The console hot key's chat: two empty lines and the enabling line first.
void ForcedSysopChat(SessionIo& io, const HostConfig& config);

// Prints the dots and rings tune `*tune` up to 13 times, stopping as soon as
// a key is pressed at the console; an "A" or "B" as that key moves `*tune` to
// the next or previous tune. Keys the caller types meanwhile are dropped.
// Never holds the node longer than the thirteen tunes (a console-less node
// just waits them out), and sleeps while it waits. True when the sysop
// answered. `speaker` may be null.
bool RingForSysop(SessionIo& io, platform::Clock& clock, platform::Speaker* speaker, int* tune);

}  // namespace kite::host
