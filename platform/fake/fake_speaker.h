// Records the tones asked for.
#pragma once

#include <utility>
#include <vector>

#include "platform/speaker.h"

namespace kite::platform {

// Tones and tunes go into separate lists and Off() into a count, so the order within each list is
// kept but not the order between them.
class FakeSpeaker : public Speaker {
 public:
  struct Tone_ {
    int hz;
    int ms;
    bool operator==(const Tone_&) const = default;
  };
  void Tone(int hz, int ms) override { tones_.push_back({hz, ms}); }
  void Off() override { ++off_count_; }
  // A tune is kept whole and adds nothing to tones().
  void PlayTune(const std::vector<Note>& notes) override { tunes_.push_back(notes); }
  const std::vector<std::vector<Note>>& tunes() const { return tunes_; }
  const std::vector<Tone_>& tones() const { return tones_; }
  int off_count() const { return off_count_; }

 private:
  std::vector<Tone_> tones_;
  int off_count_ = 0;
  std::vector<std::vector<Note>> tunes_;
};

}  // namespace kite::platform
