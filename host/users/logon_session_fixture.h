// A session on fakes for the logon and settings tests: a scripted caller, a
// memory file system holding the board's files, a fake clock and hasher.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/board_files.h"
#include "msgbase/config/control_file.h"
#include "host/core/session.h"
#include "host/testing/fake_board.h"
#include "host/users/logon.h"

namespace kite::host {

inline constexpr char kTestControlFile[] =
    "SYSOPNAME 'Board Keeper'\r\n"
    "ACCESSTABLE\r\n"
    "50 New_user 0 0 0 60\r\n"
    "100 Regular 0 0 0 90\r\n"
    "255 Sysop 0 0 0 255\r\n"
    "ENDACCESSTABLE\r\n"
    "COMPTABLE\r\n"
    "1 IBM PC\r\n"
    "2 Amiga\r\n"
    "ENDCOMPTABLE\r\n"
    "AREATABLE\r\n"
    "1 LOCAL Local_chat C:\\MSG\\1 E N N 0 0\r\n"
    "2 INTL Intl_echo C:\\MSG\\2 I N N 0 0\r\n"
    "3 INTL2 Intl_two C:\\MSG\\3 I N N 0 0\r\n"
    "ENDAREATABLE\r\n"
    "CONFERENCETABLE\r\n"
    "1 Main 1 0 0 WELCOME 1 BULL 2\r\n"
    "ENDCONFERENCETABLE\r\n";

class LogonSessionTest : public FakeBoardTest<> {
 protected:
  explicit LogonSessionTest(platform::LineKind kind = platform::LineKind::kFake)
      : FakeBoardTest(kind) {
    // The logon code runs before any program is started or printed.
    platform_.runner = nullptr;
    platform_.printer = nullptr;
  }

  void SetUp() override {
    s_ = board_.NewSession(kTestControlFile);
    s_->port_speed = 2400;
    s_->connect_speed = 2400;
    s_->users = std::move(UserFile::Open(fs_, "Users.kt3").value());
    s_->nodes = std::move(NodeFile::Open(fs_).value());
    s_->caller_log = std::move(CallerLog::Open(fs_, 1, nullptr).value());
    s_->analyzer = std::move(AnalyzerFile::Open(fs_, 1, nullptr).value());
    s_->today = s_->analyzer->LoadToday("010126").value();
  }
  // A fresh board and session, for table cases.
  void Reset() {
    s_.reset();
    for (const char* f :
         {"Users.kt3", "NODES.KT3", "CALLERS1.KT3", "ANALIZE1.KT3", "KITETIM1.DAT"}) {
      (void)fs_.Remove(f);
    }
    line_.ClearOutput();
    SetUp();
  }

  // A user record as registration would leave it, with `password` hashed.
  UserRecord MakeUser(const std::string& name, const std::string& password, int level = 100) {
    UserRecord u;
    u.name = name;
    u.password = hasher_.Hash(password, name, kPasswordWidth);
    u.access_level = static_cast<uint8_t>(level);
    u.last_call_date = "122525";
    u.minutes_today = 7;
    u.total_minutes = 100;
    u.logons = 4;
    u.data_phone = "6025551234";
    u.computer_type = 1;
    return u;
  }
  uint32_t AddUser(const UserRecord& u) { return s_->users->Append(u).value(); }
  // The sysop's record 1 and an ordinary user (record 2) "JOHN SMITH", password SECRET.
  void AddSysopAndJohn() {
    ASSERT_EQ(AddUser(MakeUser("BOARD KEEPER", "KEEPIT", 255)), 1u);
    ASSERT_EQ(AddUser(MakeUser("JOHN SMITH", "SECRET")), 2u);
  }

  std::string Log() { return fs_.ReadFile("CALLERS1.KT3").value(); }
  UserRecord Stored(uint32_t n) { return s_->users->Read(n).value(); }
};

}  // namespace kite::host
