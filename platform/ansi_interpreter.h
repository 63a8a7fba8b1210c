// The console's ANSI interpreter: what a caller's terminal makes of a screen
// file, drawn into the sysop's ScreenBuffer, so that the sysop sees the screen
// the caller sees. Cursor moves (A B C D H f), erase (J K), colours (m, through
// the ANSI-to-PC colour map), cursor save and restore (s u), form feed, tabs,
// and ANSI music (ESC [ M ... character 14), which goes to a callback.
//
// Coordinates are those of the screen's current window (the console frame's
// output area); every move is clamped to it. A sequence longer than
// kMaxSequence is dropped with everything collected so far, as is one a
// carriage return breaks off; what follows is drawn as text.
//
// Table-driven: each byte falls in a class, and (state, class) picks the
// action and the next state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kite::platform {

class ScreenBuffer;

class AnsiInterpreter {
 public:
  // The text of a music sequence: from the marker `M` to just before the
  // character 14 that ends it.
  using MusicFn = std::function<void(std::string_view)>;

  // Longest sequence kept (ESC and '[' not counted): a tune of a screen file
  // fits; anything longer is no sequence a terminal would carry out.
  static constexpr size_t kMaxSequence = 255;

  // `screen` must outlive this; `music` may be empty (tunes are then skipped).
  explicit AnsiInterpreter(ScreenBuffer* screen, MusicFn music = {});

  void Feed(uint8_t ch);
  void Write(std::string_view text) {
    for (char c : text) Feed(static_cast<uint8_t>(c));
  }

  // True while a sequence is being collected.
  bool collecting() const { return state_ != State::kGround; }

  enum class State : uint8_t { kGround, kEscape, kCsi, kMusic, kCount };
  enum class Class : uint8_t {
    kText,    // printable (32..126 outside sequences, 128..255)
    kEsc,     // 27
    kCr,      // 13
    kFormFeed,
    kTab,
    kControl,  // other bytes below 32, and 127
    kBracket,  // '['
    kParam,    // 0x30..0x3F: digits, ';', '?', ...
    kFinal,    // 0x40..0x7E other than '['
    kMusicEnd,  // 14
    kCount
  };
  enum class Action : uint8_t {
    kPrint,      // draw the byte
    kControl,    // CR, LF, BS, BEL and the other controls as the screen takes them
    kFormFeed,   // clear the window
    kTab,        // spaces to the next column that is a multiple of 8
    kStart,      // ESC: begin a sequence
    kEnterCsi,   // '[' after ESC
    kCollect,    // parameter byte
    kDispatch,   // final byte: carry the sequence out (or begin music at 'M')
    kMusicByte,  // a byte of a tune
    kMusicDone,  // character 14 ends a tune
    kDrop,       // the sequence is abandoned; the byte is taken as nothing
    kDropThen,   // the sequence is abandoned; the byte is handled afresh
  };
  struct Transition {
    Action action;
    State next;
  };

 private:
  void Collect(uint8_t ch);
  void Dispatch(uint8_t final_char);
  void Sgr();
  void MoveBy(int dx, int dy);
  void MoveTo(int x, int y);
  void Tab();
  int Param(size_t i, int fallback) const;
  void ParseParams();
  void Reset();
  void ApplyAttr();

  ScreenBuffer* screen_;
  MusicFn music_;
  State state_ = State::kGround;
  std::string seq_;  // parameter bytes, or the tune
  std::array<int, 16> params_{};
  size_t param_count_ = 0;
  bool bold_ = false, blink_ = false;
  int fg_ = 7, bg_ = 0;  // ANSI colour numbers
  int saved_x_ = 1, saved_y_ = 1;
};

}  // namespace kite::platform
