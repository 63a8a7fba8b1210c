/*
 * Turns termination signals into a flag and makes input devices look gone once it is set. The
 * handler does nothing but set the flag; the two wrappers own the real line or console, test the
 * flag on the calls that report presence or input, and forward the rest unchanged.
 * EndOnTermination puts a wrapper around a device, and InstallTerminationSignals connects the
 * signals to the flag.
 */
#include "platform/linux/termination.h"

#include <signal.h>

#include <csignal>

namespace kite::platform {

namespace {

// A type the language lets a signal handler write while the main program reads it; volatile forces
// a fresh read at each test.
volatile std::sig_atomic_t g_terminate = 0;

void OnTerminate(int) { g_terminate = 1; }

// Only CharWaiting, TryRead and Carrier look at the flag. Output still goes to the real line after
// termination, so closing text can be sent.
class TerminatingLine : public SerialLine {
 public:
  explicit TerminatingLine(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}
  LineKind kind() const override { return line_->kind(); }
  Status Init() override { return line_->Init(); }
  void Deinit() override { line_->Deinit(); }
  Status SetSpeed(uint8_t code) override { return line_->SetSpeed(code); }
  Status Send(std::span<const uint8_t> bytes) override { return line_->Send(bytes); }
  using SerialLine::Send;
  bool CharWaiting() override { return !TerminationRequested() && line_->CharWaiting(); }
  std::optional<uint8_t> TryRead() override {
    if (TerminationRequested()) return std::nullopt;
    return line_->TryRead();
  }
  bool Carrier() override { return !TerminationRequested() && line_->Carrier(); }
  void SetDtr(bool on) override { line_->SetDtr(on); }
  Status FlushOutput() override { return line_->FlushOutput(); }
  void PurgeOutput() override { line_->PurgeOutput(); }
  void PurgeInput() override { line_->PurgeInput(); }
  Status Release() override { return line_->Release(); }
  Status Reacquire() override { return line_->Reacquire(); }
  int fd() const override { return line_->fd(); }
  int WindowRows() const override { return line_->WindowRows(); }

 private:
  std::unique_ptr<SerialLine> line_;
};

// After termination KeyWaiting is true while ReadKey gives nothing, so a caller must not take a
// waiting key as a promise of one.
class TerminatingConsole : public Console {
 public:
  explicit TerminatingConsole(std::unique_ptr<Console> console) : console_(std::move(console)) {}
  bool present() const override { return !TerminationRequested() && console_->present(); }
  void Show(const ScreenBuffer& screen) override { console_->Show(screen); }
  // A waiter watching the console returns at once, and the session sees the
  // console gone.
  bool KeyWaiting() override { return TerminationRequested() || console_->KeyWaiting(); }
  std::optional<Key> ReadKey() override {
    if (TerminationRequested()) return std::nullopt;
    return console_->ReadKey();
  }
  void Suspend() override { console_->Suspend(); }
  void Resume() override { console_->Resume(); }
  int fd() const override { return console_->fd(); }

 private:
  std::unique_ptr<Console> console_;
};

}  // namespace

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void InstallTerminationSignals(bool interrupt_too) {
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read or write returns at once
  sigaction(SIGTERM, &sa, nullptr);
  if (interrupt_too) sigaction(SIGINT, &sa, nullptr);
}

bool TerminationRequested() { return g_terminate != 0; }

// The flag is shared by the whole process: clearing it brings every wrapped line and console back
// to its real state.
void SetTerminationRequested(bool requested) { g_terminate = requested ? 1 : 0; }

std::unique_ptr<SerialLine> EndOnTermination(std::unique_ptr<SerialLine> line) {
  // Null stays null, so a caller can still test for a missing device after wrapping.
  if (!line) return line;
  return std::make_unique<TerminatingLine>(std::move(line));
}

std::unique_ptr<Console> EndOnTermination(std::unique_ptr<Console> console) {
  if (!console) return console;
  return std::make_unique<TerminatingConsole>(std::move(console));
}

}  // namespace kite::platform
