// The PC speaker. On Linux a tone is the terminal bell of the console (or
// nothing without a console); music timing is the caller's business.
#pragma once

namespace kite::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Starts a tone of `hz` hertz lasting `ms` milliseconds. Does not wait.
  virtual void Tone(int hz, int ms) = 0;
  // Ends any tone.
  virtual void Off() = 0;
};

}  // namespace kite::platform
