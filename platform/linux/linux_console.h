// The terminal kite3 runs in as the sysop's console: the ScreenBuffer drawn
// with ANSI sequences (CP437 shown as Unicode, only changed cells redrawn, in
// the terminal's alternate screen) and its keyboard read raw, cursor and Alt
// keys decoded to PC scan codes.
//
// Absent when the descriptors are not both terminals. Everything is best
// effort: a terminal that stops taking output loses frames (the next Show
// repaints), one that goes away makes the console absent.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/screen_buffer.h"
#include "platform/terminal_keys.h"

namespace kite::platform {

// The ANSI text that turns the terminal showing `before` (null: unknown) into
// one showing `after`, cursor placed as in `after`.
std::string RenderScreen(const ScreenBuffer* before, const ScreenBuffer& after);

// Something that sounds a terminal's bell for the speaker: the console's own
// terminal, or every console attached to a node's console socket.
class TerminalBell {
 public:
  virtual ~TerminalBell() = default;
  virtual void Bell() = 0;
};

class LinuxConsole : public Console, public TerminalBell {
 public:
  // -1 for either descriptor: no console.
  LinuxConsole(int in_fd, int out_fd);
  ~LinuxConsole() override;

  bool present() const override { return present_; }
  void Show(const ScreenBuffer& screen) override;
  bool KeyWaiting() override;
  std::optional<Key> ReadKey() override;
  void Suspend() override;
  void Resume() override;
  int fd() const override { return present_ ? in_fd_ : -1; }

  // Sounds the terminal bell (the speaker's stand-in).
  void Bell() override;

 private:
  struct Saved;
  void Enter();
  void Leave();
  void Fill();
  bool Write(const std::string& text);

  int in_fd_, out_fd_;
  bool present_ = false;
  bool suspended_ = false;
  std::unique_ptr<Saved> saved_;
  std::unique_ptr<ScreenBuffer> last_;  // what the terminal shows now; null: unknown
  uint64_t bells_ = 0;
  TerminalKeyDecoder keys_;
  std::optional<Key> next_;
};

}  // namespace kite::platform
