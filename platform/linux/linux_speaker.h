// The speaker on Linux: a tone is the console terminal's bell, at most a few
// a second (a tune would otherwise be a burst of bells); nothing without a console.
#pragma once

#include "platform/clock.h"
#include "platform/speaker.h"

namespace kite::platform {

class LinuxConsole;

class LinuxSpeaker : public Speaker {
 public:
  // `console` may be null; `clock` spaces the bells.
  LinuxSpeaker(LinuxConsole* console, Clock* clock) : console_(console), clock_(clock) {}
  void Tone(int hz, int ms) override;
  void Off() override {}

 private:
  LinuxConsole* console_;
  Clock* clock_;
  int64_t last_bell_ms_ = -1000000;
};

}  // namespace kite::platform
