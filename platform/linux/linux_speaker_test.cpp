/*
 * Checks the tune path in three steps: reading the setting, rendering notes to samples, and
 * handing the samples to a background command.
 */
#include "platform/linux/linux_speaker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/linux_clock.h"

namespace kite::platform {
namespace {

TEST(LinuxSpeakerTest, MusicSettings) {
  EXPECT_EQ(ParseMusicSetting(nullptr).output, MusicOutput::kBell);
  EXPECT_EQ(ParseMusicSetting("bell").output, MusicOutput::kBell);
  EXPECT_EQ(ParseMusicSetting("off").output, MusicOutput::kOff);
  const MusicSetting c = ParseMusicSetting("aplay -q -t raw -f U8 -r 8000");
  EXPECT_EQ(c.output, MusicOutput::kCommand);
  EXPECT_EQ(c.command, "aplay -q -t raw -f U8 -r 8000");
}

TEST(LinuxSpeakerTest, PcmIsASquareWaveOfTheTunesLength) {
  // A note lasts sound plus rest, so the lengths are 100 + 25 + 50 = 175 ms, or 1400 samples of
  // one byte each.
  const std::string pcm = RenderPcm({{1000, 100, 25}, {0, 0, 50}});
  ASSERT_EQ(pcm.size(), 8000u * 175 / 1000);
  // 1000 Hz at 8000 samples a second: four high samples, four low.
  EXPECT_EQ(pcm.substr(0, 8), "\xC0\xC0\xC0\xC0\x40\x40\x40\x40");
  // The 100 ms of sound fill 800 samples. Then come 200 for the first note's rest and 400 for the
  // silent note, all at the midpoint 0x80.
  EXPECT_EQ(pcm.substr(800), std::string(600, '\x80'));
}

TEST(LinuxSpeakerTest, TuneGoesToTheCommandWithoutWaitingForIt) {
  char dir_template[] = "/tmp/kite-speaker-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string out = std::string(dir_template) + "/tune.raw";
  // The player takes a second before it reads: the node must not wait for it.
  LinuxClock clock;
  LinuxSpeaker speaker(nullptr, &clock, ParseMusicSetting(("sleep 1; cat > " + out).c_str()));
  // Two notes of 500 ms give 4000 samples each, hence the 8000 bytes awaited below.
  const std::vector<Note> tune = {{440, 500, 0}, {880, 500, 0}};
  const int64_t start = clock.MonotonicMs();
  speaker.PlayTune(tune);
  // The limit lies under the command's one second sleep, so a PlayTune that waited would fail.
  EXPECT_LT(clock.MonotonicMs() - start, 900);
  struct stat st {};
  // The file grows in the background, so it is polled for its full size, with about five seconds
  // of sleeps at most.
  for (int i = 0; i < 100; ++i) {
    if (stat(out.c_str(), &st) == 0 && st.st_size == 8000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(st.st_size, 8000);
  std::system(("rm -rf " + std::string(dir_template)).c_str());
}

}  // namespace
}  // namespace kite::platform
