// A logged-on caller on node 1 of a board in memory, with a recording runner
// and the nodes subsystem registered, for the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/board_files.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/nodes/nodes_subsystem.h"
#include "msgbase/config/control_file.h"
#include "platform/fake/fake_platform.h"

namespace kite::host {

// MakeSession depends on two entries here: it dereferences the lookup of conference 1 and asks for
// the access of level 50. The first name on the MENUS line is what activity 501 shows as "at the
// Main menu". The door rows differ on purpose in path, flags and name, one of them with "$" and
// "|" in its path.
inline constexpr char kNodesControl[] =
    "BBSNAME 'Kite Test'\r\n"
    "SYSOPNAME John Q Public\r\n"
    "MENUS Main Files\r\n"
    "CONFERENCETABLE\r\n1 Main 1 0 0 WELCOME 0 BULL 0\r\nENDCONFERENCETABLE\r\n"
    "ACCESSTABLE\r\n50 Caller 0 0 1 60 NONE NONE NONE\r\nENDACCESSTABLE\r\n"
    "DOORTABLE\r\n"
    "A 10 N doors/game Space Game\r\n"
    "B 10 N GAME.BAT Batch Game\r\n"
    "C 10C N doors/secret Flag C Door\r\n"
    "D 10 N $HOME/x|tee Shell Door\r\n"
    "E 10 E doors/exitgame Exit Game\r\n"
    "ENDDOORTABLE\r\n";

// Holds the fake platform, the registry and one ready session, `s_`, on node 1. Further sessions
// made by MakeSession use the same registry and file system, so they meet in the same node file as
// callers on different nodes do.
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterNodes(registry_);
    s_ = MakeSession(1, &line_);
  }

  // A logged-on session on `node` talking on `line`.
  std::unique_ptr<Session> MakeSession(int node, platform::ScriptedLine* line,
                                       const std::string& name = "JOHN SMITH") {
    // The copy differs from the fake's platform in its line alone, which gives each session a
    // caller of its own.
    platform::Platform p = fake_.platform;
    p.line = line;
    // Kept on the heap because the session is built on this object: its address must stay the same
    // when the vector grows.
    platforms_.push_back(std::make_unique<platform::Platform>(p));
    auto s = std::make_unique<Session>(*platforms_.back(), registry_);
    s->control = ParseControlFile(kNodesControl);
    s->conference = *s->control.FindConference(1);
    s->node = node;
    s->port = 1;
    s->port_speed = 19200;
    IoSettings settings;
    settings.port_speed = 19200;
    s->set_io(std::make_unique<SessionIo>(*platforms_.back(), settings, s.get()));
    // EXPECT, not ASSERT, since an ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(s->io().OpenPort().ok());
    s->caller_log = std::move(CallerLog::Open(fs_, node, nullptr).value());
    s->nodes = std::move(NodeFile::Open(fs_).value());
    s->user.name = name;
    s->user.alias = "Jonny";
    s->user.city = "Dover";
    s->user.state = "DE";
    s->user.graphics_mode = 2;
    s->user.access_level = 50;
    s->user_number = 7;
    s->user.flags = msgbase::kUserValidated;
    s->access = s->control.ApplicableAccess(50);
    s->logged_on = true;
    s->io().SetTimeWatch(true);
    // The record of a caller waiting at menu 1 (501 - 500), so this node can be paged at once. The
    // fixed logon time lets a test compare it letter for letter.
    NodeRecord n;
    n.in_use = true;
    n.at_menu = true;
    n.user_name = name;
    n.activity = 501;
    n.logon_time = "25 Dec 26  05:00:00";
    // Write stores a whole record, so a test that wants other values or a waiting page on this
    // node has to set them after MakeSession.
    EXPECT_TRUE(s->nodes->Write(n, node).ok());
    return s;
  }

  void Run(int command) { Run(*s_, command); }
  // The result of Find is used without a check: the command must be one that RegisterNodes has
  // set.
  void Run(Session& s, int command) { registry_.commands.Find(command)->run(s, command); }
  std::string Log(int node = 1) {
    return fs_.ReadFile("CALLERS" + std::to_string(node) + ".KT3").value();
  }
  // Reads through the file opened by `s_`, whichever node is asked for.
  NodeRecord Node(int n) { return s_->nodes->Read(n).value(); }

  // Declared first because the references below are bound to its members.
  platform::FakePlatform fake_;
  platform::FakeClock& clock_ = fake_.clock;
  platform::MemFileSystem& fs_ = fake_.fs;
  platform::ScriptedLine& line_ = fake_.line;
  platform::FakeConsole& console_ = fake_.console;
  platform::FakeInputWaiter& waiter_ = fake_.waiter;
  platform::FakeSpeaker& speaker_ = fake_.speaker;
  platform::RecordingRunner& runner_ = fake_.runner;
  std::vector<std::unique_ptr<platform::Platform>> platforms_;
  HostRegistry registry_;
  // Declared last and so destroyed first, while the registry, the platforms and the fakes it was
  // built on still exist.
  std::unique_ptr<Session> s_;
};

}  // namespace kite::host
