// The sysop's console: the screen the board draws into, shown on the terminal
// the program runs in, and that terminal's keyboard.
//
// The console is never the caller's connection. A node started without a
// terminal (stdin not a tty, as under the telnet front end) has an absent
// console: Show() does nothing and no key ever arrives. Showing is best
// effort: a terminal that went away makes the console absent, it never ends
// the call.
#pragma once

#include <cstdint>
#include <optional>

namespace kite::platform {

class ScreenBuffer;

// A key as the PC keyboard gives it: an ordinary key has `ch` != 0; an
// extended key (Alt-letter, cursor keys, F-keys) has `ch` == 0 and the PC scan
// code in `scan`.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool extended() const { return ch == 0; }
  bool operator==(const Key&) const = default;
};

// PC scan codes of the extended keys the board uses.
namespace scan {
inline constexpr uint8_t kAltQ = 16, kAltW = 17, kAltE = 18, kAltR = 19, kAltT = 20, kAltY = 21,
                         kAltU = 22, kAltI = 23, kAltO = 24, kAltP = 25;
inline constexpr uint8_t kAltA = 30, kAltS = 31, kAltD = 32, kAltF = 33, kAltG = 34, kAltH = 35,
                         kAltJ = 36, kAltK = 37, kAltL = 38;
inline constexpr uint8_t kAltZ = 44, kAltX = 45, kAltC = 46, kAltV = 47, kAltB = 48, kAltN = 49,
                         kAltM = 50;
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                         kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116;
}  // namespace scan

class Console {
 public:
  virtual ~Console() = default;

  // False when there is no terminal (or it went away).
  virtual bool present() const = 0;

  // Makes the terminal show `screen` (only what changed since the last call).
  virtual void Show(const ScreenBuffer& screen) = 0;

  // True when ReadKey() would return a key without waiting.
  virtual bool KeyWaiting() = 0;
  // The next key, or nullopt when none is waiting.
  virtual std::optional<Key> ReadKey() = 0;

  // Around a shell on the console: Suspend gives the terminal back in its
  // original mode; Resume takes it again and repaints everything on the next Show.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // The descriptor to poll for keys; -1 when there is none.
  virtual int fd() const = 0;
};

}  // namespace kite::platform
