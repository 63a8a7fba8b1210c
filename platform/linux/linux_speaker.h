// The speaker on Linux. A tone is the console terminal's bell, at most a few
// a second (a tune would otherwise be a burst of bells); nothing without a
// console. A tune sounds as the sysop chose with KITE_MUSIC:
//
//   unset or "bell"  one bell on the console at the tune's start
//   "off"            nothing
//   anything else    a command line run by /bin/sh that is given the tune on
//                    its standard input as raw PCM: 8000 samples a second,
//                    unsigned 8-bit, mono (e.g. "aplay -q -t raw -f U8 -r 8000")
//
// The command runs in the background with its output thrown away, so the
// node never waits for it; a tune still playing when the next starts plays
// on beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace kite::platform {

class TerminalBell;

// Samples of the PCM form given to a sound command.
inline constexpr int kPcmRate = 8000;
// The tune as square waves in that form.
std::string RenderPcm(const std::vector<Note>& notes);

enum class MusicOutput { kBell, kOff, kCommand };
struct MusicSetting {
  MusicOutput output = MusicOutput::kBell;
  std::string command;
};
// Reads a KITE_MUSIC value (null: unset).
MusicSetting ParseMusicSetting(const char* value);

class LinuxSpeaker : public Speaker {
 public:
  // `console` may be null; `clock` spaces the bells.
  LinuxSpeaker(TerminalBell* console, Clock* clock, MusicSetting music = {})
      : console_(console), clock_(clock), music_(std::move(music)) {}
  void Tone(int hz, int ms) override;
  void Off() override {}
  void PlayTune(const std::vector<Note>& notes) override;

 private:
  TerminalBell* console_;
  Clock* clock_;
  MusicSetting music_;
  int64_t last_bell_ms_ = -1000000;
};

}  // namespace kite::platform
