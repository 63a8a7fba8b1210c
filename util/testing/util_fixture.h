// A board for vxutil tests on the in-memory file system: AREAS.BBS, packet
// builders, a recording runner and readers for what ended up in the areas.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "msgbase/vx/vx_base.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/mem_file_system.h"
#include "platform/fake/recording_runner.h"
#include "platform/platform.h"
#include "util/packet.h"
#include "util/testing/string_file.h"
#include "util/vxutil.h"

namespace kite::util::testing {

// The board is node 100/9. Node 100/5, the default sender in the builders below, is listed for
// GENERAL but not for TECH, so the tag passed to Echo decides whether the sender is one of the
// area's nodes.
inline constexpr const char* kAreasBbs =
    "Test board origin\r\n"
    "-INPACKETPATH C:\\IN\r\n"
    "-INARCMAILPATH C:\\ARC\r\n"
    "-TEMPPATH C:\\TMP\r\n"
    "-OUTPACKETPATH C:\\OUT\r\n"
    "-NETMAIL C:\\NET\r\n"
    "-MESSAGEPATH C:\\MSG\r\n"
    "-NODE 100/9\r\n"
    "-PASSWORD 100/5 Sesame\r\n"
    "C:\\FIDO\\GENERAL GENERAL 100/5 100/7\r\n"
    "C:\\FIDO\\TECH TECH 171/205 171/206\r\n";

// Builds echomail from 100/5 to the board. The AREA line must come first in the text, and the
// SEEN-BY and PATH lines close it. A carriage return is added after `body`, so a body that ends in
// one gives an empty line.
inline PackedMessage Echo(std::string tag, std::string subject, std::string body,
                          std::string from = "John Doe") {
  PackedMessage m;
  m.orig_net = 100;
  m.orig_node = 5;
  m.dest_net = 100;
  m.dest_node = 9;
  m.date = "01 Jan 26  10:00:00";
  m.to = "All";
  m.from = std::move(from);
  m.subject = std::move(subject);
  m.text = "AREA:" + tag + "\r" + body + "\rSEEN-BY: 100/5\r\x01PATH: 100/5\r";
  return m;
}

// The same addresses as Echo, but the text is `body` alone. Without an AREA line in front it is
// netmail.
inline PackedMessage Net(std::string subject, std::string body) {
  PackedMessage m;
  m.orig_net = 100;
  m.orig_node = 5;
  m.dest_net = 100;
  m.dest_node = 9;
  m.date = "01 Jan 26  10:00:00";
  m.to = "Sysop";
  m.from = "John Doe";
  m.subject = std::move(subject);
  m.text = std::move(body);
  return m;
}

// The origin given here goes into the packet header only; messages from Echo and Net still say
// 100/5. The default password differs from the one kAreasBbs has for 100/5 in case only.
inline std::string PacketBytes(const std::vector<PackedMessage>& msgs, uint16_t orig_net = 100,
                               uint16_t orig_node = 5, std::string password = "SESAME") {
  StringFile f;
  PacketWriter w(&f);
  PacketHeader h;
  h.orig_net = orig_net;
  h.orig_node = orig_node;
  h.dest_net = 100;
  h.dest_node = 9;
  h.password = std::move(password);
  EXPECT_TRUE(w.WriteHeader(h).ok());
  for (const auto& m : msgs) EXPECT_TRUE(w.WriteMessage(m).ok());
  EXPECT_TRUE(w.Finish().ok());
  return f.data();
}

// Reads every message of a packet.
inline std::vector<PackedMessage> ReadPacket(const std::string& bytes, PacketHeader* header) {
  StringFile f(bytes);
  PacketReader r(&f);
  std::vector<PackedMessage> out;
  EXPECT_TRUE(r.ReadHeader(header).ok());
  PackedMessage m;
  while (true) {
    auto n = r.ReadMessage(&m);
    EXPECT_TRUE(n.ok());
    // EXPECT does not stop the function, so a failed read has to be caught before `*n` is used. A
    // truncated packet ends the list just as an end marker does, without failing the test; callers
    // see it only by the messages that are absent.
    if (!n.ok() || *n != PacketReader::Next::kMessage) break;
    out.push_back(m);
  }
  return out;
}

// Members are public so that a loop can build a fresh board per round.
class UtilFixture : public ::testing::Test {
 public:
  // The board is made here and not in SetUp because gtest calls SetUp only on the fixtures it
  // creates itself, not on one built in a loop.
  UtilFixture() : fs_(&clock_) {
    p_.fs = &fs_;
    p_.clock = &clock_;
    p_.runner = &runner_;
    EXPECT_TRUE(fs_.WriteFile("AREAS.BBS", kAreasBbs).ok());
    for (const char* d : {"C:\\IN", "C:\\ARC", "C:\\TMP", "C:\\OUT", "C:\\NET", "C:\\MSG"})
      EXPECT_TRUE(fs_.MakeDir(d).ok());
  }

  int Run(std::vector<std::string> args) {
    // Drops the text of the run before, so Output gives that of the latest run only. The files in
    // fs_ stay, so a second Run works on what the first one left.
    out_.str("");
    return RunVxutil(p_, args, out_);
  }
  std::string Output() const { return out_.str(); }

  // Raw stored text of message n of an area.
  std::string Body(const std::string& tag, int n) {
    // A new VxBase for each call reads what is stored in fs_, not state kept from an earlier look.
    // The path has to name the same folder as -MESSAGEPATH in kAreasBbs.
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    EXPECT_TRUE(vx.OpenVxArea(tag).ok());
    msgbase::VxIndexRecord r;
    EXPECT_TRUE(vx.ReadVxIndex(n, &r).ok());
    std::string s;
    EXPECT_TRUE(vx.ReadVxBody(r.body_offset, r.body_length, &s).ok());
    return s;
  }
  msgbase::VxIndexRecord Record(const std::string& tag, int n) {
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    EXPECT_TRUE(vx.OpenVxArea(tag).ok());
    msgbase::VxIndexRecord r;
    EXPECT_TRUE(vx.ReadVxIndex(n, &r).ok());
    return r;
  }
  int Highest(const std::string& tag) {
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    auto h = vx.HighestVxMessage(tag);
    EXPECT_TRUE(h.ok());
    // A failure is recorded above and -1 returned, so the test goes on without reading a missing
    // value.
    return h.ok() ? *h : -1;
  }
  // Stores a local message as kite3 would.
  int Post(const std::string& tag, const std::string& subject, const std::string& text) {
    return PostAs(tag, "Local User", subject, "01 Jan 26  11:00:00", text);
  }
  int PostAs(const std::string& tag, const std::string& from, const std::string& subject,
             const std::string& date, const std::string& text) {
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    msgbase::MessageHeader h;
    h.from = from;
    h.to = "All";
    h.subject = subject;
    h.date = date;
    // The board's own address from kAreasBbs, so the message starts here and did not come in from
    // another node.
    h.orig_net = 100;
    h.orig_node = 9;
    h.attribute = 0x0100;
    auto n = vx.WriteNewMessage(tag, h, &text);
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : -1;
  }
  // Leaves out folders. A listing that fails gives an empty result without failing the test, so an
  // empty result does not prove that the folder exists.
  std::vector<std::string> Names(const std::string& dir, const std::string& pattern = "*.*") {
    std::vector<platform::DirEntry> e;
    std::vector<std::string> names;
    if (fs_.List(dir, pattern, &e).ok())
      for (const auto& x : e)
        if (!x.is_dir) names.push_back(x.name);
    return names;
  }

  // Declared before fs_, which is given its address: members are built in this order and destroyed
  // in reverse, so the clock outlives the file system.
  platform::FakeClock clock_;
  platform::MemFileSystem fs_;
  platform::RecordingRunner runner_;
  platform::Platform p_;
  std::ostringstream out_;
};

}  // namespace kite::util::testing
