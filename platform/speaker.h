// The PC speaker. On Linux a tone is the terminal bell of the console (or
// nothing without a console); a tune is the bell, silence, or sound from a
// program the sysop names (platform/linux/linux_speaker.h).
#pragma once

#include <vector>

#include "platform/music.h"

namespace kite::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Starts a tone of `hz` hertz lasting `ms` milliseconds. Does not wait.
  virtual void Tone(int hz, int ms) = 0;
  // Ends any tone.
  virtual void Off() = 0;
  // Plays a whole tune. Returns at once: the node never waits for the music
  // (a tune still playing may be cut by the next).
  virtual void PlayTune(const std::vector<Note>& notes) = 0;
};

}  // namespace kite::platform
