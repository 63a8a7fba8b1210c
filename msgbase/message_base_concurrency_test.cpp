// Several real processes storing new messages into one area at once.
//
// The parent test re-runs this test binary as child processes (through the shell,
// so they run side by side); each child stores its share of messages with
// WriteNewMessage, one more child reads while they write. The parent then checks
// that every number from 1 to the total holds exactly one intact message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "msgbase/message_base.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_process_runner.h"

namespace kite::msgbase {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kTag = "SHARED.ECHO";
constexpr std::string_view kDir = "NETMAIL";
constexpr int kWriters = 8;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::vector<std::string> ExpectedLines(int writer, int k) {
  std::vector<std::string> lines;
  for (int j = 0; j < 3 + k % 10; ++j) {
    lines.push_back("Writer " + std::to_string(writer) + " message " + std::to_string(k) +
                    " line " + std::to_string(j) + ": the quick brown fox jumps\r");
  }
  return lines;
}

MessageHeader Message(int writer, int k) {
  MessageHeader h;
  h.from = "Writer " + std::to_string(writer);
  h.to = "All";
  h.subject = std::to_string(writer) + "-" + std::to_string(k);
  h.date = "22 Dec 26  01:00:00";
  std::vector<std::string> lines = ExpectedLines(writer, k);
  for (size_t i = 0; i < lines.size(); ++i) h.lines[i] = lines[i];
  h.line_count = static_cast<int16_t>(lines.size());
  return h;
}

// Checks a message read back against what its writer stored; empty when it matches.
std::string Mismatch(const MessageHeader& h) {
  int writer = -1, k = -1;
  if (std::sscanf(h.subject.c_str(), "%d-%d", &writer, &k) != 2) return "subject " + h.subject;
  if (h.from != "Writer " + std::to_string(writer)) return "from " + h.from;
  std::vector<std::string> want = ExpectedLines(writer, k);
  // Fido reads add the empty line after the last CR; VX strips the CRs.
  if (h.line_count < static_cast<int>(want.size())) return "line count of " + h.subject;
  for (size_t i = 0; i < want.size(); ++i) {
    std::string line = want[i].substr(0, want[i].size() - 1);
    if (h.lines[i] != line) return "line " + std::to_string(i) + " of " + h.subject;
  }
  return "";
}

struct Board {
  AreaFormat format;
  std::unique_ptr<platform::LinuxFileSystem> fs;
  std::unique_ptr<MessageBase> base;
};

Board Open(const std::string& board, AreaFormat format) {
  Board s;
  s.format = format;
  platform::DriveMap map;
  map.board_dir = board;
  s.fs = std::make_unique<platform::LinuxFileSystem>(map);
  s.base = std::make_unique<MessageBase>(*s.fs);
  s.base->SetMessageBasePath("MSG\\");
  s.base->SetAreaFormat(format);
  return s;
}

AreaFormat FormatFromEnv() {
  return Env("KITE_MSGBASE_FORMAT") == "fido" ? AreaFormat::kFido : AreaFormat::kVx;
}

// The child side: skipped unless started by the parent below.
TEST(MessageBaseChild, Writer) {
  const std::string id = Env("KITE_MSGBASE_WRITER");
  if (id.empty()) GTEST_SKIP() << "runs only as a child of ConcurrentWriters";
  Board s = Open(Env("KITE_MSGBASE_BOARD"), FormatFromEnv());
  const int writer = std::stoi(id), count = std::stoi(Env("KITE_MSGBASE_COUNT"));
  for (int k = 0; k < count; ++k) {
    auto n = s.base->WriteNewMessage(kTag, kDir, Message(writer, k));
    ASSERT_TRUE(n.ok()) << n.status().ToString();
  }
}

TEST(MessageBaseChild, Reader) {
  const std::string total_env = Env("KITE_MSGBASE_READ_UNTIL");
  if (total_env.empty()) GTEST_SKIP() << "runs only as a child of ConcurrentWriters";
  Board s = Open(Env("KITE_MSGBASE_BOARD"), FormatFromEnv());
  const int32_t total = std::stoi(total_env);
  int32_t checked = 0;
  // Every message that reads as present must already be whole. The reader ends when
  // it has seen the last number, or after a bounded number of passes.
  for (int pass = 0; pass < 2000000 && checked < total; ++pass) {
    auto highest = s.base->HighestMessage(kTag, kDir);
    ASSERT_TRUE(highest.ok()) << highest.status().ToString();
    for (int32_t n = checked + 1; n <= *highest; ++n) {
      MessageHeader h;
      ASSERT_TRUE(s.base->ReadMessage(kTag, kDir, n, &h).ok());
      if (h.IsDeleted()) break;  // a Fido number taken but not yet written: try again
      ASSERT_EQ(Mismatch(h), "") << "message " << n;
      checked = n;
    }
  }
}

class ConcurrentWritersTest : public ::testing::TestWithParam<AreaFormat> {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "kite-msgbase-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    board_ = tmpl;
    stdfs::create_directories(stdfs::path(board_) / "MSG");
    stdfs::create_directories(stdfs::path(board_) / kDir);
  }
  void TearDown() override { stdfs::remove_all(board_); }
  std::string board_;
};

INSTANTIATE_TEST_SUITE_P(Formats, ConcurrentWritersTest,
                         ::testing::Values(AreaFormat::kVx, AreaFormat::kFido),
                         [](const auto& info) {
                           return info.param == AreaFormat::kVx ? "Vx" : "Fido";
                         });

TEST_P(ConcurrentWritersTest, EveryNumberHoldsOneIntactMessage) {
  const bool vx = GetParam() == AreaFormat::kVx;
  const int count = vx ? 1000 : 100;
  const int total = kWriters * count;
  const std::string exe = stdfs::read_symlink("/proc/self/exe").string();
  // Our own binary and temp directory: no outside text reaches this shell line.
  std::string script = "pids=''; for i in";
  for (int i = 0; i < kWriters; ++i) script += " " + std::to_string(i);
  script += "; do KITE_MSGBASE_WRITER=$i '" + exe +
            "' --gtest_filter=MessageBaseChild.Writer >/dev/null 2>&1 & pids=\"$pids $!\"; done; "
            "KITE_MSGBASE_READ_UNTIL=" +
            std::to_string(total) + " '" + exe +
            "' --gtest_filter=MessageBaseChild.Reader >reader.log 2>&1 & pids=\"$pids $!\"; "
            "rc=0; for p in $pids; do wait $p || rc=1; done; exit $rc";
  platform::RunOptions options;
  options.cwd = board_;
  options.env = {{"KITE_MSGBASE_BOARD", board_},
                 {"KITE_MSGBASE_FORMAT", vx ? "vx" : "fido"},
                 {"KITE_MSGBASE_COUNT", std::to_string(count)}};
  platform::LinuxProcessRunner runner;
  auto rc = runner.RunShell(script, options);
  ASSERT_TRUE(rc.ok()) << rc.status().ToString();
  EXPECT_EQ(*rc, 0) << "a child failed; see " << board_ << "/reader.log";

  Board s = Open(board_, GetParam());
  auto highest = s.base->HighestMessage(kTag, kDir);
  ASSERT_TRUE(highest.ok());
  ASSERT_EQ(*highest, total);
  std::set<std::string> seen;
  std::map<int, int> last_k;  // per writer: its messages come in its own order
  for (int32_t n = 1; n <= total; ++n) {
    MessageHeader h;
    ASSERT_TRUE(s.base->ReadMessage(kTag, kDir, n, &h).ok());
    ASSERT_FALSE(h.IsDeleted()) << "gap at " << n;
    ASSERT_EQ(Mismatch(h), "") << "message " << n;
    ASSERT_TRUE(seen.insert(h.subject).second) << "stored twice: " << h.subject;
    int writer = 0, k = 0;
    std::sscanf(h.subject.c_str(), "%d-%d", &writer, &k);
    auto it = last_k.find(writer);
    if (it != last_k.end()) {
      EXPECT_LT(it->second, k);
    }
    last_k[writer] = k;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(total));
}

}  // namespace
}  // namespace kite::msgbase
