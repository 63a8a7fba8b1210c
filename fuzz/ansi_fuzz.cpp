// The console's ANSI interpreter and the music player on whatever a screen
// file holds: never crashes, the cursor never leaves the window, no sequence
// is held past its limit, and every tune is bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ansi_interpreter.h"
#include "platform/music.h"
#include "platform/screen_buffer.h"

using kite::platform::AnsiInterpreter;
using kite::platform::MusicState;
using kite::platform::ScreenBuffer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ScreenBuffer screen(25 + data[0] % 36);
  // A window of the input's choosing, like the console frame's output area.
  const int top = 1 + data[1] % 3;
  screen.SetWindow(1 + data[1] % 5, top, 80 - data[1] % 7, screen.rows() - data[1] % 2);
  MusicState music;
  AnsiInterpreter ansi(&screen, [&music](std::string_view tune) {
    if (tune.size() > AnsiInterpreter::kMaxSequence) std::abort();
    if (kite::platform::ParseMusic(tune, &music).size() > kite::platform::kMaxNotes) std::abort();
  });
  const kite::platform::Window& w = screen.window();
  for (size_t i = 2; i < size; ++i) {
    ansi.Feed(data[i]);
    // One past the right edge is where a full line leaves the cursor.
    if (screen.cursor_x() < w.x1 || screen.cursor_x() > w.x2 + 1) std::abort();
    if (screen.cursor_y() < w.y1 || screen.cursor_y() > w.y2) std::abort();
  }
  return 0;
}
