#include "platform/linux/linux_speaker.h"

#include "platform/linux/linux_console.h"

namespace kite::platform {

void LinuxSpeaker::Tone(int hz, int ms) {
  if (console_ == nullptr || hz <= 0 || ms <= 0) return;
  const int64_t now = clock_->MonotonicMs();
  if (now - last_bell_ms_ < 250) return;
  last_bell_ms_ = now;
  console_->Bell();
}

}  // namespace kite::platform
