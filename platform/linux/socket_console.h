// A node's console for sysops who are elsewhere: a Unix socket in the board
// folder (mode 0600, and only the board's own Unix user is let in) that any
// number of `kite-console` programs attach to. Each attached console is shown
// the node's console screen live (a full picture when it attaches, then only
// what changed) and its keys come in as console keys, Alt-keys and hot keys
// included. A console that detaches or stops reading is dropped; the call
// never notices.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/linux/linux_console.h"
#include "platform/screen_buffer.h"
#include "platform/status.h"
#include "platform/terminal_keys.h"

namespace kite::platform {

class SocketConsole : public Console, public TerminalBell {
 public:
  // Listens on `path` (relative to the current folder). A socket left there
  // by a node that died is replaced; anything else by that name is an error.
  static Result<std::unique_ptr<SocketConsole>> Open(const std::string& path);
  ~SocketConsole() override;

  // Present while the endpoint is open, attached or not: a page rings the
  // consoles that are attached, and one attaching later sees the screen.
  bool present() const override { return listen_fd_ >= 0; }
  void Show(const ScreenBuffer& screen) override;
  bool KeyWaiting() override;
  std::optional<Key> ReadKey() override;
  void Suspend() override {}
  void Resume() override {}
  // One descriptor for poll(): readable when a console attaches or types.
  int fd() const override { return epoll_fd_; }

  void Bell() override;
  size_t attached() const { return clients_.size(); }

 private:
  struct Client {
    int fd = -1;
    std::unique_ptr<ScreenBuffer> shown;  // null: nothing shown yet
  };
  SocketConsole(std::string path, int listen_fd, int epoll_fd, uint64_t inode);
  void Service();
  void Accept();
  void Drop(size_t i);
  bool Send(Client& c, const std::string& bytes);
  void Paint(Client& c);

  std::string path_;
  int listen_fd_ = -1;
  int epoll_fd_ = -1;
  uint64_t inode_ = 0;
  std::vector<Client> clients_;
  std::unique_ptr<ScreenBuffer> last_;
  uint64_t bells_ = 0;
  TerminalKeyDecoder keys_;
  std::optional<Key> next_;
};

}  // namespace kite::platform
