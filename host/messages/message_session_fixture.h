// A board on fakes for the message-command tests: a scripted caller, a memory
// file system holding the user file and the message areas, a fake clock. The
// fixture is parameterised on the storage kind, so every scripted session runs
// on a VX and on a Fido board.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/board_files.h"
#include "msgbase/config/control_file.h"
#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/messages/messages.h"
#include "host/testing/fake_board.h"
#include "platform/fake/fake_spell_checker.h"

namespace kite::host {

inline constexpr char kMessageControlFile[] =
    "SYSOPNAME 'Board Keeper'\r\n"
    "MSGPATH MSG\\\r\n"
    "ORIGIN 'My Board'\r\n"
    "COMMENTAREA 3\r\n"
    "COMMENTNAME 'board keeper'\r\n"
    "KILLMSGACCESS 50\r\n"
    "FORWARDACCESS 50\r\n"
    "ACCESSTABLE\r\n"
    "100 Regular 0 0 0 90\r\n"
    "255 Sysop 0 0 0 255\r\n"
    "ENDACCESSTABLE\r\n"
    "AREATABLE\r\n"
    "1 LOCAL Local_chat MSG\\LOCAL E Y N 0 0\r\n"
    "2 ECHO Echo_chat MSG\\ECHO E B N 0 0\r\n"
    "3 SYSOP Sysop_area MSG\\SYSOP B Y N 200 0\r\n"
    "4 NETMAIL Netmail MSG\\NET N Y N 0 0\r\n"
    "ENDAREATABLE\r\n"
    "CONFERENCETABLE\r\n"
    "1 Main 1 0 0 WELCOME 1 BULL 2\r\n"
    "ENDCONFERENCETABLE\r\n";

class MessageSessionTest : public FakeBoardTest<::testing::TestWithParam<msgbase::AreaFormat>> {
 protected:
  MessageSessionTest() {
    // The message commands run no program and print nothing; the sound and
    // password pieces are not theirs either.
    platform_.runner = nullptr;
    platform_.printer = nullptr;
    platform_.speaker = nullptr;
    platform_.hasher = nullptr;
  }

  void SetUp() override {
    for (const char* dir : {"MSG", "MSG\\LOCAL", "MSG\\ECHO", "MSG\\SYSOP", "MSG\\NET"}) {
      ASSERT_TRUE(platform_.fs->MakeDir(dir).ok());
    }
    users_ = std::move(UserFile::Open(*platform_.fs, "Users.kt3").value());
    if (!fresh_board_) {  // a board another process set up
      s_ = NewSession(1, "JOHN SMITH");
      return;
    }
    ASSERT_TRUE(users_->Append(MakeUser("BOARD KEEPER", 255)).ok());
    ASSERT_TRUE(users_->Append(MakeUser("JOHN SMITH", 100)).ok());
    ASSERT_TRUE(users_->Append(MakeUser("MARY JONES", 100)).ok());
    ASSERT_TRUE(users_->Append(MakeUser("PETER PAN", 100)).ok());
    s_ = NewSession(1, "JOHN SMITH");
  }

  static UserRecord MakeUser(const std::string& name, int level) {
    UserRecord u;
    u.name = name;
    u.access_level = static_cast<uint8_t>(level);
    u.netmail_credits = 2;
    return u;
  }

  // A caller logged on at `node`, in area 1.
  std::unique_ptr<Session> NewSession(int node, const std::string& user) {
    auto s = board_.NewSession(kMessageControlFile, node);
    s->vxms = GetParam() == msgbase::AreaFormat::kVx;
    s->users = std::move(UserFile::Open(*platform_.fs, "Users.kt3").value());
    s->logged_on = true;
    for (uint32_t i = 1;; ++i) {
      Result<UserRecord> u = users_->Read(i);
      if (!u.ok()) break;
      if (u.value().name == user) {
        s->user = u.value();
        s->user_number = i;
      }
    }
    s->access = s->control.ApplicableAccess(s->user.access_level);
    EXPECT_TRUE(SelectArea(*s, 1));
    return s;
  }

  // Changes the caller of the one session.
  void BecomeUser(const std::string& user) {
    s_.reset();
    s_ = NewSession(1, user);
  }

  // Posts a message straight through the library.
  int Post(Session& s, const std::string& from, const std::string& to, const std::string& subject,
           std::vector<std::string> lines, uint16_t attribute = 0) {
    msgbase::MessageHeader m;
    m.from = from;
    m.to = to;
    m.subject = subject;
    m.date = "01 Jan 26  10:00:00";
    m.attribute = attribute;
    for (size_t i = 0; i < lines.size(); ++i) m.lines[i] = lines[i] + "\r";
    m.line_count = static_cast<int16_t>(lines.size());
    Result<int32_t> n = Base(s).WriteNewMessage(AreaTag(s), AreaDir(s), m);
    EXPECT_TRUE(n.ok()) << n.status().ToString();
    return n.ok() ? n.value() : 0;
  }

  msgbase::MessageHeader Stored(Session& s, int n) {
    msgbase::MessageHeader m;
    EXPECT_TRUE(Base(s).ReadMessage(AreaTag(s), AreaDir(s), n, &m).ok());
    return m;
  }

  // Runs `fn` with the scripted keys; a script that runs dry ends the call.
  // Each answer arrives a moment after the one before, as a caller types after
  // reading: keys waiting while a message is shown would be taken as pause keys.
  // kPause in `keys` is no key: the caller waits a second there.
  void Run(const std::string& keys, const std::function<void(Session&)>& fn) {
    board_.Type(keys);
    if (RunUntilEnded(*s_, fn)) ended_ = true;
  }

  std::string Output() { return line_.TakeOutput(); }

  std::unique_ptr<UserFile> users_;
  bool ended_ = false;
  bool fresh_board_ = true;  // false: the files are there already
};

}  // namespace kite::host
