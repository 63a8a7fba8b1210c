/*
 * Checks the parsers with command lines held in memory, and DefaultKite3Path against a scratch
 * folder tree on the real file system. The refused values and the addresses are tables run in a
 * loop, where SCOPED_TRACE names the row that failed.
 */
#include "frontend/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/linux_file_system.h"

namespace kite::frontend {
namespace {

TEST(ParseTelnetdArgs, DefaultsServeLocalhostOnFourNodes) {
  auto s = ParseTelnetdArgs({});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->board_dir, ".");
  EXPECT_EQ(s->listen.host, "127.0.0.1");
  EXPECT_EQ(s->listen.port, 2323);
  EXPECT_EQ(s->first_node, 1);
  EXPECT_EQ(s->last_node, 4);
  EXPECT_EQ(s->speed, 28800);
  EXPECT_EQ(s->port, 1);
  // These two limits are only required to be at least 1, so their defaults can be tuned without
  // changing the test.
  EXPECT_GE(s->max_per_address, 1);
  EXPECT_GE(s->rate_count, 1);
}

TEST(ParseTelnetdArgs, AcceptsEveryOption) {
  // Each value differs from its default, so an option that is accepted but not stored fails one of
  // the checks below.
  auto s =
      ParseTelnetdArgs({"--board",           "/srv/bbs",   "--listen", "[::]:23", "--nodes", "3-9",
                        "--kite3",           "/opt/kite3", "--speed",  "32767",   "--port",  "2",
                        "--max-per-address", "5",          "--rate",   "10/30",   "--grace", "0",
                        "--node-log",        "nodes.log"});
  ASSERT_TRUE(s.ok()) << s.status().ToString();
  EXPECT_EQ(s->board_dir, "/srv/bbs");
  EXPECT_EQ(s->listen.host, "::");
  EXPECT_EQ(s->listen.port, 23);
  EXPECT_EQ(s->first_node, 3);
  EXPECT_EQ(s->last_node, 9);
  EXPECT_EQ(s->kite3_path, "/opt/kite3");
  EXPECT_EQ(s->speed, 32767);
  EXPECT_EQ(s->port, 2);
  EXPECT_EQ(s->max_per_address, 5);
  EXPECT_EQ(s->rate_count, 10);
  EXPECT_EQ(s->rate_seconds, 30);
  // Zero is a legal grace time, unlike a zero rate or per-address limit.
  EXPECT_EQ(s->grace_seconds, 0);
  EXPECT_EQ(s->node_log, "nodes.log");
}

// Where a range has an end, rows sit just past it: node 256, TCP port 65536, speed 0. A new option
// with a limit belongs in this table as well.
TEST(ParseTelnetdArgs, RefusesBadValues) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } kCases[] = {
      {"unknown option", {"--bored", "x"}},
      {"missing value", {"--nodes"}},
      {"stray argument", {"2323"}},
      {"nodes reversed", {"--nodes", "5-2"}},
      {"node zero", {"--nodes", "0-3"}},
      {"node past a byte", {"--nodes", "1-256"}},
      {"nodes not numbers", {"--nodes", "a-b"}},
      // Records keep the speed as a signed 16-bit number.
      {"speed too big for the records", {"--speed", "38400"}},
      {"speed zero", {"--speed", "0"}},
      // 255 tells kite3 to resume after a door.
      {"port 255", {"--port", "255"}},
      {"rate without window", {"--rate", "5"}},
      {"rate zero", {"--rate", "0/60"}},
      {"per-address zero", {"--max-per-address", "0"}},
      {"grace negative", {"--grace", "-1"}},
      {"listen without port", {"--listen", "127.0.0.1"}},
      {"listen bare ipv6", {"--listen", "::1:2323"}},
      {"listen port too big", {"--listen", "127.0.0.1:65536"}},
      {"listen empty host", {"--listen", ":2323"}},
      {"listen unclosed bracket", {"--listen", "[::1:2323"}},
      {"speed trailing junk", {"--speed", "2400x"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = ParseTelnetdArgs(c.args);
    // An accepted value ends the whole test, so later rows are not run; a wrong kind of status
    // only marks the row and lets the loop go on.
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.status().IsInvalidArgument());
  }
}

// The brackets must be gone from the host, while the colons inside them stay. Port 0, the low end
// of the range, has to pass.
TEST(ParseListenAddress, SplitsHostAndPort) {
  const struct {
    const char* text;
    const char* host;
    int port;
  } kCases[] = {
      {"127.0.0.1:2323", "127.0.0.1", 2323}, {"0.0.0.0:23", "0.0.0.0", 23},
      {"[::1]:2323", "::1", 2323},           {"[2001:db8::7]:0", "2001:db8::7", 0},
      {"localhost:4000", "localhost", 4000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto a = ParseListenAddress(c.text);
    // The value is read below, so a failed parse has to stop the test first.
    ASSERT_TRUE(a.ok()) << a.status().ToString();
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
}

// The tree changes step by step and the lookup is repeated after each step: no kite3, one in host,
// one in frontend too, and last a mere folder of that name in bin.
TEST(DefaultKite3Path, FindsKite3BesideTheProgramOrInTheBuildTree) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / "default_kite3";
  // Files left by a run that stopped midway would break the first expectation.
  fs::remove_all(root);
  fs::create_directories(root / "frontend");
  fs::create_directories(root / "host");
  fs::create_directories(root / "bin");
  std::string telnetd = (root / "frontend" / "kite-telnetd").string();
  platform::LinuxFileSystem lfs;
  EXPECT_EQ(DefaultKite3Path(lfs, telnetd), "") << "no kite3 anywhere";
  // The temporary stream closes at the end of the statement, so the file is there for the next
  // lookup. Only its existence and kind count, not its content.
  std::ofstream(root / "host" / "kite3") << "x";
  EXPECT_EQ(DefaultKite3Path(lfs, telnetd), (root / "host" / "kite3").string()) << "build tree";
  std::ofstream(root / "frontend" / "kite3") << "x";
  // Both files exist by now, so this proves the order of the search.
  EXPECT_EQ(DefaultKite3Path(lfs, telnetd), (root / "frontend" / "kite3").string()) << "beside first";
  // Without this removal the lookup from bin would find bin/../host/kite3 and not come back empty.
  fs::remove(root / "host" / "kite3");
  fs::create_directories(root / "bin" / "kite3");
  EXPECT_EQ(DefaultKite3Path(lfs, (root / "bin" / "kite-telnetd").string()), "")
      << "a folder named kite3 is not the program";
  fs::remove_all(root);
}

}  // namespace
}  // namespace kite::frontend
