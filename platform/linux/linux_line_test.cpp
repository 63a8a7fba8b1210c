/*
 * Runs the Linux lines, the waiter and the line settings against socket pairs, pipes, a pseudo
 * terminal and one scripted line, with the test acting as the caller at the far end. The telnet
 * tests share a fixture whose line has already sent its opening, so they read that away before
 * checking later traffic. Input is collected through the waiter and TryRead() together, as a key
 * loop would, and the flood tests rely on Carrier() to read ahead. Stalls are kept to 200 ms, and
 * elapsed time is checked against loose limits.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/fake/scripted_line.h"
#include "platform/linux/line_factory.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_input_waiter.h"
#include "platform/linux/linux_line_stdio.h"
#include "platform/linux/linux_line_telnet.h"
#include "platform/linux/linux_line_tty.h"
#include "platform/telnet_codec.h"

namespace kite::platform {
namespace {

using namespace telnet;

// Reads what the peer has within `ms` (one poll, then everything available).
std::string ReadSome(int fd, int ms = 1000) {
  std::string out;
  pollfd pfd{fd, POLLIN, 0};
  if (poll(&pfd, 1, ms) <= 0) return out;
  char buf[65536];
  for (;;) {
    // recv() works on sockets only, so the pipe and terminal tests call read() themselves.
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the calling
// test runs on.
void WriteAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// Takes ints because telnet codes such as 255 would not fit a list of signed chars, and builds
// byte by byte so that a 0 does not end the string.
std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Drains decoded caller bytes that arrived within a short while.
std::string Take(SerialLine& line, LinuxInputWaiter& waiter, Clock& clock, size_t want) {
  std::string got;
  const int64_t deadline = clock.MonotonicMs() + 2000;
  while (got.size() < want && clock.MonotonicMs() < deadline) {
    // `want` only decides whether to wait again. The loop below empties the buffer each time, so
    // the result can be longer than `want`.
    waiter.WaitAny(WaitSet{&line, nullptr}, deadline);
    while (auto c = line.TryRead()) got.push_back(static_cast<char>(*c));
    if (!line.Carrier()) break;
  }
  return got;
}

// The line owns neither end of the socket pair: fds_[0] is its side and fds_[1] the caller's. A
// test that closes the caller's end sets it to -1, so that TearDown() does not close a descriptor
// number twice.
class TelnetLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    line_ = std::make_unique<LinuxTelnetLine>(fds_[0], 200);
    ASSERT_TRUE(line_->Init().ok());
  }
  void TearDown() override {
    // The line goes first, because its destructor still puts the descriptor flags back through
    // fds_[0].
    line_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<LinuxTelnetLine> line_;
  LinuxClock clock_;
  LinuxInputWaiter waiter_{&clock_};
};

TEST_F(TelnetLineTest, NegotiatesAndExchangesData) {
  EXPECT_EQ(ReadSome(fds_[1]), S({kIac, kWill, kOptEcho, kIac, kWill, kOptSga, kIac, kDo, kOptSga,
                                  kIac, kWill, kOptBinary, kIac, kDo, kOptBinary, kIac, kDo,
                                  kOptNaws}));
  EXPECT_EQ(line_->kind(), LineKind::kTelnet);
  EXPECT_TRUE(line_->Carrier());
  EXPECT_FALSE(line_->CharWaiting());

  // The client asks for terminal type support we lack: refused, data passes.
  WriteAll(fds_[1], S({'h', 'i', kIac, kWill, 24, '\r', 0, 'x', 127, kIac, kIac}));
  // Eleven bytes become six: the three-byte request vanishes, the 0 after the carriage return is
  // dropped, 127 arrives as 8, and the doubled 255 as one.
  EXPECT_EQ(Take(*line_, waiter_, clock_, 5), S({'h', 'i', '\r', 'x', 8, 255}));
  EXPECT_EQ(ReadSome(fds_[1]), S({kIac, kDont, 24}));

  ASSERT_TRUE(line_->Send(S({'a', kIac, 'b'})).ok());
  ASSERT_TRUE(line_->FlushOutput().ok());
  // A data byte equal to kIac is doubled on the way out, so three characters make four bytes.
  EXPECT_EQ(ReadSome(fds_[1]), S({'a', kIac, kIac, 'b'}));
}

TEST_F(TelnetLineTest, PeerCloseIsCarrierLoss) {
  ReadSome(fds_[1]);
  WriteAll(fds_[1], "bye");
  close(fds_[1]);
  fds_[1] = -1;
  // What was typed before the hang-up can still be read.
  EXPECT_EQ(Take(*line_, waiter_, clock_, 3), "bye");
  // Loss of carrier must wake the waiter as line input does; a timeout here would leave a key loop
  // asleep after a hang-up.
  EXPECT_EQ(waiter_.WaitAny(WaitSet{line_.get(), nullptr}, clock_.MonotonicMs() + 2000),
            WaitResult::kLine);
  EXPECT_FALSE(line_->Carrier());
  EXPECT_FALSE(line_->Send(std::string_view("x")).ok());
}

TEST_F(TelnetLineTest, HangUpShutsTheSocketDown) {
  ReadSome(fds_[1]);
  ASSERT_TRUE(line_->Send(std::string_view("last words")).ok());
  // Without this flush the text would still be in the queue, and SetDtr(false) discards the queue.
  // Bytes the socket has already taken stay readable for the peer after the shutdown, followed by
  // end of stream.
  line_->FlushOutput();
  line_->SetDtr(false);
  EXPECT_FALSE(line_->Carrier());
  EXPECT_EQ(ReadSome(fds_[1]), "last words");
  char c;
  EXPECT_EQ(read(fds_[1], &c, 1), 0);  // end of stream
}

TEST_F(TelnetLineTest, CallerThatStopsReadingEndsAsCarrierLoss) {
  ReadSome(fds_[1]);
  const std::string chunk(64 * 1024, 'x');
  Status s;
  const int64_t start = clock_.MonotonicMs();
  // Up to 200 chunks of 65536 bytes, about 13 million in all, are far more than the socket is
  // expected to buffer, so some push has to wait and run into the stall limit.
  for (int i = 0; i < 200 && s.ok(); ++i) s = line_->Send(chunk);
  if (s.ok()) s = line_->FlushOutput();
  EXPECT_TRUE(s.IsIOError()) << s.ToString();
  EXPECT_FALSE(line_->Carrier());
  EXPECT_LT(clock_.MonotonicMs() - start, 5000);  // bounded by the 200 ms stall limit
}

// A caller who never reads and repeats DO/DONT of an option it knows we do
// not have: one answer in all, and the output queue stays under its cap.
TEST_F(TelnetLineTest, NegotiationFloodFromACallerWhoNeverReads) {
  ReadSome(fds_[1]);
  std::string round;
  // One round is 512 pairs of 6 bytes, 3072 in all, and 400 rounds offer 1228800 bytes. The four
  // Carrier() calls per round can read 16384, so the line keeps up and the sender is not held
  // back.
  for (int i = 0; i < 512; ++i) round += S({kIac, kDo, 32, kIac, kDont, 32});
  size_t sent = 0;
  for (int i = 0; i < 400; ++i) {
    const ssize_t n = send(fds_[1], round.data(), round.size(), MSG_DONTWAIT);
    if (n > 0) sent += static_cast<size_t>(n);
    for (int k = 0; k < 4; ++k) line_->Carrier();
    ASSERT_LE(line_->queued_output(), LinuxFdLine::kMaxOutput);
  }
  ASSERT_GT(sent, 1000000u);
  while (line_->Carrier() && line_->CharWaiting()) line_->TryRead();
  EXPECT_TRUE(line_->Carrier());
  EXPECT_EQ(ReadSome(fds_[1], 200), S({kIac, kWont, 32}));
}

// Protocol answers that find the queue full wait for the connection like the
// board's own text does: a caller who stops reading is dropped after the stall
// time on that path too.
TEST_F(TelnetLineTest, AnswersOnAFullQueueMeetTheStallLimit) {
  ReadSome(fds_[1]);
  const int small = 4096;
  ASSERT_EQ(setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  // This queues 32512 bytes, 256 short of kPushAt, so Send() does not push yet. The 246 requests
  // below then need only 86 three-byte answers to fill the queue, and the small send buffer keeps
  // the kernel from taking it all.
  ASSERT_TRUE(line_->Send(std::string(LinuxFdLine::kPushAt - 256, 'x')).ok());
  std::string asks;
  for (int opt = 4; opt < 250; ++opt) asks += S({kIac, kDo, opt});
  WriteAll(fds_[1], asks);
  const int64_t start = clock_.MonotonicMs();
  bool carrier = true;
  for (int i = 0; i < 100 && carrier; ++i) carrier = line_->Carrier();
  EXPECT_FALSE(carrier);
  EXPECT_LT(clock_.MonotonicMs() - start, 5000);  // bounded by the 200 ms stall limit
  // Lost() empties the queue, so nothing is left waiting for a caller who is gone.
  EXPECT_EQ(line_->queued_output(), 0u);
}

TEST_F(TelnetLineTest, ReleaseGivesTheDescriptorBackBlocking) {
  ReadSome(fds_[1]);
  EXPECT_NE(fcntl(fds_[0], F_GETFL) & O_NONBLOCK, 0);
  ASSERT_TRUE(line_->Release().ok());
  EXPECT_EQ(fcntl(fds_[0], F_GETFL) & O_NONBLOCK, 0);
  ASSERT_TRUE(line_->Reacquire().ok());
  EXPECT_NE(fcntl(fds_[0], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(ReadSome(fds_[1], 50), "");  // options already agreed are not asked again

  // A caller who hangs up while an outside program has the line: taking it
  // back works, and the carrier tells the rest.
  ASSERT_TRUE(line_->Release().ok());
  close(fds_[1]);
  fds_[1] = -1;
  // Init() succeeds with the peer closed because the codec has nothing more to ask: Push() on an
  // empty queue returns OK without touching the socket. The end of input shows at the next
  // Carrier().
  EXPECT_TRUE(line_->Reacquire().ok());
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(TelnetLineTest, FloodedInputIsCapped) {
  ReadSome(fds_[1]);
  const std::string chunk(16 * 1024, 'y');
  size_t sent = 0;
  for (int i = 0; i < 8; ++i) {
    // MSG_DONTWAIT keeps the test from blocking on its own flood, as nobody reads the other end
    // meanwhile. Eight chunks come to 131072 bytes at most.
    const ssize_t n = send(fds_[1], chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ASSERT_GT(sent, LinuxFdLine::kMaxInput + 4096);
  // Fifty reads of 4096 could take 204800 bytes, more than was sent, so it is the cap that stops
  // them.
  for (int i = 0; i < 50; ++i) line_->Carrier();  // reads ahead, but only to the cap
  EXPECT_GE(line_->buffered_input(), 1u);
  EXPECT_LE(line_->buffered_input(), LinuxFdLine::kMaxInput + 4096);
  // Nothing is lost: the rest stays in the socket until there is room.
  size_t got = 0;
  while (line_->TryRead()) ++got;
  // Each time the buffer runs empty, TryRead() reads again, so the count also covers what had
  // stayed in the socket.
  EXPECT_EQ(got, sent);
}

// Carrier() reading a key in, as a real line's does when bytes arrive
// between the two tests, must not leave the key asleep in the buffer.
TEST(LinuxInputWaiterTest, KeyReadDuringTheCarrierCheckWakesAtOnce) {
  LinuxClock clock;
  ScriptedLine line;
  line.AddInputAtCarrierCheck("k");
  // The wide gap between the 3000 ms deadline and the 1500 ms limit tells a real sleep from a slow
  // machine.
  const int64_t start = clock.MonotonicMs();
  EXPECT_EQ(LinuxInputWaiter(&clock).WaitAny(WaitSet{&line, nullptr}, start + 3000),
            WaitResult::kLine);
  // Not after sleeping to the deadline with the key in the buffer.
  EXPECT_LT(clock.MonotonicMs() - start, 1500);
  EXPECT_EQ(line.TryRead(), 'k');
}

TEST(LinuxInputWaiterTest, TimesOutAndWakesOnInput) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LinuxClock clock;
  LinuxInputWaiter waiter(&clock);
  LinuxStdioLine line(fds[0], fds[0], 200);
  ASSERT_TRUE(line.Init().ok());
  const int64_t start = clock.MonotonicMs();
  EXPECT_EQ(waiter.WaitAny(WaitSet{&line, nullptr}, start + 20), WaitResult::kTimeout);
  // The waiter must not return early: it reports a timeout only when its clock has reached the
  // deadline.
  EXPECT_GE(clock.MonotonicMs() - start, 20);
  WriteAll(fds[1], "k");
  EXPECT_EQ(waiter.WaitAny(WaitSet{&line, nullptr}, clock.MonotonicMs() + 5000), WaitResult::kLine);
  EXPECT_EQ(line.TryRead(), 'k');
  close(fds[1]);
  EXPECT_EQ(waiter.WaitAny(WaitSet{&line, nullptr}, clock.MonotonicMs() + 5000), WaitResult::kLine);
  EXPECT_FALSE(line.Carrier());
  // Deinit() comes before the close, since it works on the descriptor and the line does not close
  // it.
  line.Deinit();
  close(fds[0]);
}

TEST(LinuxStdioLineTest, PipesLikeInetdGivesThem) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // With a pipe as output the line uses write(), which has no MSG_NOSIGNAL; OnInit() ignores
  // SIGPIPE instead.
  LinuxStdioLine line(in[0], out[1], 200);
  ASSERT_TRUE(line.Init().ok());
  EXPECT_EQ(line.kind(), LineKind::kStdio);
  WriteAll(in[1], "hi");
  LinuxClock clock;
  LinuxInputWaiter waiter(&clock);
  EXPECT_EQ(Take(line, waiter, clock, 2), "hi");  // raw: no telnet decoding
  ASSERT_TRUE(line.Send(std::string_view("\xff\r")).ok());
  ASSERT_TRUE(line.FlushOutput().ok());
  char buf[4];
  EXPECT_EQ(read(out[0], buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "\xff\r");

  // The reader of our output went away: an error, not a SIGPIPE death.
  close(out[0]);
  // One byte is far below kPushAt, so Send() only queues it, and the broken pipe shows at the
  // flush.
  ASSERT_TRUE(line.Send(std::string_view("x")).ok());
  EXPECT_TRUE(line.FlushOutput().IsIOError());
  // The input pipe is still open, so this loss comes from the failed write alone.
  EXPECT_FALSE(line.Carrier());
  line.Deinit();
  close(in[0]);
  close(in[1]);
  close(out[1]);
}

TEST(LinuxStdioLineTest, EndOfInputIsCarrierLoss) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  LinuxStdioLine line(in[0], out[1], 200);
  ASSERT_TRUE(line.Init().ok());
  EXPECT_TRUE(line.Carrier());
  // With its only writer closed, the input pipe reads as end of file, which is how this line
  // learns of a hang-up.
  close(in[1]);
  EXPECT_FALSE(line.Carrier());
  line.Deinit();
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

TEST(LinuxTtyLineTest, ProgramsSpeedAndSeesHangUp) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  auto opened = LinuxTtyLine::Open(slave, 200);
  ASSERT_TRUE(opened.ok()) << opened.status().ToString();
  auto& line = **opened;
  ASSERT_TRUE(line.Init().ok());
  ASSERT_TRUE(line.SetSpeed(SpeedCode(2400)).ok());
  termios tio;
  ASSERT_EQ(tcgetattr(line.fd(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B2400));
  EXPECT_EQ(tio.c_lflag & ECHO, 0u);
  // A speed without its own case in BaudFor() is set as B19200, so 57600 is accepted but not
  // programmed as such.
  ASSERT_TRUE(line.SetSpeed(SpeedCode(57600)).ok());
  ASSERT_EQ(tcgetattr(line.fd(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));

  ASSERT_TRUE(line.Send(std::string_view("ATZ\r")).ok());
  ASSERT_TRUE(line.FlushOutput().ok());
  char buf[16] = {};
  pollfd pfd{master, POLLIN, 0};
  ASSERT_GT(poll(&pfd, 1, 1000), 0);
  EXPECT_EQ(read(master, buf, sizeof buf), 4);
  // The carriage return arrives unchanged and nothing is added, because OnInit() made the terminal
  // raw.
  EXPECT_EQ(std::string(buf, 4), "ATZ\r");

  WriteAll(master, "ok");
  LinuxClock clock;
  LinuxInputWaiter waiter(&clock);
  EXPECT_EQ(Take(line, waiter, clock, 2), "ok");
  EXPECT_TRUE(line.Carrier());
  close(master);
  // A pseudo terminal offers no DCD here, so the loss is noticed when reading the slave fails or
  // ends after the master has closed.
  EXPECT_FALSE(line.Carrier());
}

TEST(LineFactoryTest, ParsesTheSetting) {
  struct Case {
    const char* name;
    std::optional<std::string_view> setting;
    int port;
    bool ok;
    LineKind kind;
    int fd;
    const char* device;
  };
  // Without a setting the port picks the device, counted from one: port 1 gives ttyS0 and port 3
  // gives ttyS2, while port 0 has none. In rows with ok false the last three fields are not
  // compared.
  const Case kCases[] = {
      {"unset port 1", std::nullopt, 1, true, LineKind::kSerial, -1, "/dev/ttyS0"},
      {"empty port 3", "", 3, true, LineKind::kSerial, -1, "/dev/ttyS2"},
      {"unset port 0", std::nullopt, 0, false, LineKind::kSerial, -1, ""},
      {"telnet", "telnet:0", 1, true, LineKind::kTelnet, 0, ""},
      {"telnet fd 7", "telnet:7", 2, true, LineKind::kTelnet, 7, ""},
      {"telnet no fd", "telnet:", 1, false, LineKind::kTelnet, -1, ""},
      {"telnet junk", "telnet:3x", 1, false, LineKind::kTelnet, -1, ""},
      {"telnet negative", "telnet:-1", 1, false, LineKind::kTelnet, -1, ""},
      {"stdio", "stdio", 1, true, LineKind::kStdio, -1, ""},
      {"tty", "tty:/dev/ttyUSB0", 1, true, LineKind::kSerial, -1, "/dev/ttyUSB0"},
      {"tty without device", "tty:", 1, false, LineKind::kSerial, -1, ""},
      {"unknown", "modem", 1, false, LineKind::kSerial, -1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto spec = ParseLineSetting(c.setting, c.port);
    ASSERT_EQ(spec.ok(), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(spec.status().IsInvalidArgument());
      continue;
    }
    EXPECT_EQ(spec->kind, c.kind);
    EXPECT_EQ(spec->fd, c.fd);
    EXPECT_EQ(spec->device, c.device);
  }
}

TEST(LineFactoryTest, StdioLinesLeaveNoConsole) {
  EXPECT_TRUE(LineUsesStdio("stdio"));
  EXPECT_TRUE(LineUsesStdio("telnet:0"));
  EXPECT_TRUE(LineUsesStdio("telnet:1"));
  // Only descriptors 0 and 1 clash with a console on standard input and output; a socket handed
  // over as 5 leaves it free.
  EXPECT_FALSE(LineUsesStdio("telnet:5"));
  EXPECT_FALSE(LineUsesStdio("tty:/dev/ttyS0"));
  EXPECT_FALSE(LineUsesStdio(std::nullopt));
}

TEST(LineFactoryTest, OpenRefusesWhatIsNoLine) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  auto not_socket = OpenLine(LineSpec{LineKind::kTelnet, p[0], ""});
  EXPECT_TRUE(not_socket.status().IsInvalidArgument());
  auto missing = OpenLine(LineSpec{LineKind::kSerial, -1, "/dev/kite-no-such-tty"});
  EXPECT_TRUE(missing.status().IsNotFound()) << missing.status().ToString();
  // /dev/null opens without trouble, so this reaches the isatty() check, while the missing device
  // above already fails in open() with ENOENT.
  auto not_tty = OpenLine(LineSpec{LineKind::kSerial, -1, "/dev/null"});
  EXPECT_TRUE(not_tty.status().IsInvalidArgument());
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace kite::platform
