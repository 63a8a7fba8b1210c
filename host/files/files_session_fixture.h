// A board with file areas on fakes: a memory file system holding the catalog
// and the file directories, a scripted caller, a fake clock and an outside
// program runner that records what the board would run.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/board_files.h"
#include "host/core/menu.h"
#include "host/core/services/external_runner.h"
#include "host/core/session.h"
#include "host/files/files_common.h"
#include "host/files/files_subsystem.h"
#include "host/io/session_io.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_input_waiter.h"
#include "platform/fake/mem_file_system.h"
#include "platform/fake/scripted_line.h"

namespace kite::host {

// A line of a file list (a CD-ROM directory list, an FMS list) in its
// columns: name.ext to 13, size 16-21, date 24-31, description 34-73,
// directory 74-75, padded to `length`.
inline std::string ListLine(const std::string& file, const std::string& size,
                            const std::string& date, const std::string& desc,
                            const std::string& dir, size_t length = 79) {
  std::string l = file;
  l.resize(15, ' ');
  l += std::string(6 - size.size(), ' ') + size;
  l.resize(23, ' ');
  l += date;
  l.resize(33, ' ');
  l += desc;
  l.resize(73, ' ');
  l += dir;
  l.resize(length, ' ');
  return l;
}

inline constexpr char kFilesControlFile[] =
    "SYSOPNAME 'Board Keeper'\r\n"
    "DIRINFOPATH DIRINFO\r\n"
    "ZIPEXTS ARC TXT\r\n"
    "CDROMPATH CD\\\r\n"
    "ACCESSTABLE\r\n"
    "100 Regular 0 0 1 90 FILEAREA.LST\r\n"
    "255 Sysop 0 0 1 255\r\n"
    "ENDACCESSTABLE\r\n"
    "CONFERENCETABLE\r\n"
    "1 Main 1 0 0 WELCOME 1 BULL 0\r\n"
    "2 Files 1 2 0 WELCOME 1 BULL 0\r\n"
    "ENDCONFERENCETABLE\r\n"
    "DIRTABLE\r\n"
    "1 1 U FILES\\UPLOADS\r\n"
    "2 2 D FILES\\GENERAL\r\n"
    "ENDDIRTABLE\r\n"
    "FILEAREATABLE\r\n"
    "1 0 Uploads Files uploaded by callers\r\n"
    "2 0 General General files\r\n"
    "3 200 Private Staff only\r\n"
    "ENDFILEAREATABLE\r\n"
    "PROTOCOLTABLE\r\n"
    "Z Zmodem Y 1.05 Zmodem, batch\r\n"
    "X Xmodem N 1.25 Xmodem, one file\r\n"
    "ENDPROTOCOLTABLE\r\n";

// The ExternalRunner the doors subsystem provides, played: every command is
// recorded; the exit codes are scripted (0 when none is queued); a side
// effect stands for what the program would have done.
class FakeExternalRunner : public ExternalRunner {
 public:
  Result<int> RunExternal(Session& s, const ExternalCommand& command) override {
    commands.push_back(command);
    if (effect) effect(s, command);
    if (exits.empty()) return 0;
    const int code = exits.front();
    exits.pop_front();
    return code;
  }
  std::vector<ExternalCommand> commands;
  std::deque<int> exits;
  std::function<void(Session&, const ExternalCommand&)> effect;
};

class FilesSessionTest : public ::testing::Test {
 protected:
  FilesSessionTest() : fs_(&clock_), console_(true), waiter_(&clock_) {
    platform_.fs = &fs_;
    platform_.clock = &clock_;
    platform_.line = &line_;
    platform_.console = &console_;
    platform_.waiter = &waiter_;
    RegisterFiles(registry_);
    auto runner = std::make_unique<FakeExternalRunner>();
    runner_ = runner.get();
    registry_.Provide<ExternalRunner>(std::move(runner));
  }

  void SetUp() override {
    for (const char* dir : {"FILES\\UPLOADS", "FILES\\GENERAL", "DIRINFO", "CD"}) {
      ASSERT_TRUE(fs_.MakeDir(dir).ok());
    }
    for (const char* batch : {"FILETRAN.BAT", "BATCHTRA.BAT", "KITEARC.BAT"}) {
      ASSERT_TRUE(fs_.WriteFile(batch, "# the sysop's\n").ok());
    }
    users_ = std::move(UserFile::Open(fs_, "Users.kt3").value());
    ASSERT_TRUE(users_->Append(MakeUser("BOARD KEEPER", 255)).ok());
    ASSERT_TRUE(users_->Append(MakeUser("JOHN SMITH", 100)).ok());
    s_ = NewSession(1, "JOHN SMITH");
  }

  static UserRecord MakeUser(const std::string& name, int level) {
    UserRecord u;
    u.name = name;
    u.access_level = static_cast<uint8_t>(level);
    u.last_call_date = "122026";
    return u;
  }

  std::unique_ptr<Session> NewSession(int node, const std::string& user) {
    auto s = std::make_unique<Session>(platform_, registry_);
    s->control = ParseControlFile(kFilesControlFile);
    s->node = node;
    s->port = 1;
    s->port_speed = 2400;
    s->connect_speed = 2400;
    IoSettings settings;
    settings.port_speed = 2400;
    s->set_io(std::make_unique<SessionIo>(platform_, settings, s.get()));
    EXPECT_TRUE(s->io().OpenPort().ok());
    s->logged_on = true;
    for (uint32_t i = 1;; ++i) {
      Result<UserRecord> u = users_->Read(i);
      if (!u.ok()) break;
      if (u.value().name == user) {
        s->user = u.value();
        s->user_number = i;
      }
    }
    s->is_sysop = s->user.access_level == 255;
    s->access = s->control.ApplicableAccess(s->user.access_level);
    SelectConference(*s, 1);
    s->RunEvent(Event::kFilesOpened);
    return s;
  }

  // Puts a file on disk (dir "" for none) and in the catalog.
  uint32_t AddFile(const std::string& name, const std::string& ext, int area,
                   const std::string& dir, const std::string& contents = "data of the file",
                   const std::string& date = "122526") {
    if (!dir.empty()) {
      EXPECT_TRUE(fs_.WriteFile(dir + "\\" + name + (ext.empty() ? "" : "." + ext), contents).ok());
    }
    CatalogRecord r;
    r.name = name;
    r.extension = ext;
    r.area = static_cast<uint8_t>(area);
    r.size = static_cast<int32_t>(contents.size());
    r.date = date;
    r.uploader = "BOARD KEEPER";
    r.description = "About " + name;
    Result<uint32_t> n = TheCatalog(*s_).Append(r);
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : 0;
  }

  CatalogRecord Record(uint32_t n) { return TheCatalog(*s_).Read(n).value(); }
  std::string CatalogBytes() { return fs_.ReadFile("Filecat.kt3").value(); }

  // Runs `fn` with the scripted keys (one answer a moment after the other); a
  // script that runs dry ends the call.
  void Run(const std::string& keys, const std::function<void(Session&)>& fn) {
    size_t start = 0;
    while (start < keys.size()) {
      size_t end = keys.find('\r', start);
      end = end == std::string::npos ? keys.size() : end + 1;
      line_.AddInput(std::string_view(keys).substr(start, end - start));
      line_.AddIdle(1);
      start = end;
    }
    s_->io().SetPageLine(1);  // as after a menu prompt
    try {
      fn(*s_);
    } catch (const SessionEnded&) {
      ended_ = true;
    }
  }
  void Command(const std::string& keys, int number) {
    Run(keys, [number](Session& s) { DispatchCommand(s, number); });
  }

  std::string Output() { return line_.TakeOutput(); }

  platform::FakeClock clock_;
  platform::MemFileSystem fs_;
  platform::ScriptedLine line_;
  platform::FakeConsole console_;
  platform::FakeInputWaiter waiter_;
  platform::Platform platform_;
  HostRegistry registry_;
  FakeExternalRunner* runner_ = nullptr;
  std::unique_ptr<UserFile> users_;
  std::unique_ptr<Session> s_;
  bool ended_ = false;
};

}  // namespace kite::host
