#include "platform/linux/linux_speaker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/linux_console.h"

namespace kite::platform {

void LinuxSpeaker::Tone(int hz, int ms) {
  if (console_ == nullptr || hz <= 0 || ms <= 0) return;
  const int64_t now = clock_->MonotonicMs();
  if (now - last_bell_ms_ < 250) return;
  last_bell_ms_ = now;
  console_->Bell();
}

std::string RenderPcm(const std::vector<Note>& notes) {
  std::string pcm;
  for (const Note& n : notes) {
    const int64_t sound = int64_t{n.sound_ms} * kPcmRate / 1000;
    const int64_t rest = int64_t{n.rest_ms} * kPcmRate / 1000;
    for (int64_t i = 0; i < sound; ++i) {
      // Square wave: high for the first half of each period.
      const bool high = n.hz > 0 && (i * n.hz * 2 / kPcmRate) % 2 == 0;
      pcm.push_back(static_cast<char>(n.hz > 0 ? (high ? 0xC0 : 0x40) : 0x80));
    }
    pcm.append(static_cast<size_t>(rest), static_cast<char>(0x80));
  }
  return pcm;
}

MusicSetting ParseMusicSetting(const char* value) {
  MusicSetting s;
  const std::string v = value != nullptr ? value : "";
  if (v.empty() || v == "bell") return s;
  if (v == "off") {
    s.output = MusicOutput::kOff;
    return s;
  }
  s.output = MusicOutput::kCommand;
  s.command = v;
  return s;
}

namespace {

// Feeds `pcm` to the command from a grandchild, so that the node neither
// waits for the music nor leaves a child behind.
void PlayInBackground(const std::string& command, const std::string& pcm) {
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    if (fork() != 0) _exit(0);
    // The caller's connection and every other descriptor stay with the node;
    // the player writes nowhere the caller could see.
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
    }
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    signal(SIGPIPE, SIG_IGN);
    FILE* player = popen(command.c_str(), "w");
    if (player == nullptr) _exit(1);
    fwrite(pcm.data(), 1, pcm.size(), player);
    _exit(pclose(player) == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void LinuxSpeaker::PlayTune(const std::vector<Note>& notes) {
  bool sounds = false;
  for (const Note& n : notes) sounds = sounds || (n.hz > 0 && n.sound_ms > 0);
  if (!sounds) return;
  switch (music_.output) {
    case MusicOutput::kOff:
      return;
    case MusicOutput::kBell:
      for (const Note& n : notes) {
        if (n.hz > 0) {
          Tone(n.hz, n.sound_ms);
          return;
        }
      }
      return;
    case MusicOutput::kCommand:
      PlayInBackground(music_.command, RenderPcm(notes));
      return;
  }
}

}  // namespace kite::platform
