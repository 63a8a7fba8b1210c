/*
 * Builds page tunes as lists of timed steps, rings them until a key is pressed at the console, and
 * runs the chat in which caller and sysop share one line. RingForSysop gets a fresh list from
 * PageTune for each ring and gives it to PlayTune, which waits out every step in WaitForSysop;
 * that wait is where a console key ends the page and caller keys are discarded. ChatMode filters
 * each key with ChatKeyAllowed and sends whatever ChatLine::Take returns for it. The tune and line
 * functions need no session, only the flows further down do.
 */
#include "host/nodes/sysop_chat.h"

#include <algorithm>
#include <random>

#include "msgbase/config/control_file.h"
#include "host/io/session_io.h"
#include "platform/clock.h"
#include "platform/speaker.h"

namespace kite::host {

namespace {

// Last column a line may fill; the character that lands on column 76 triggers the wrap in Take.
constexpr int kWrapColumn = 75;

void Tone(std::vector<TuneStep>& t, int hz, int ms) {
  t.push_back({TuneStep::Kind::kTone, hz, ms});
}
void Silence(std::vector<TuneStep>& t, int ms) { t.push_back({TuneStep::Kind::kSilence, 0, ms}); }

}  // namespace

std::vector<TuneStep> PageTune(int number, const std::function<int(int)>& random_below) {
  std::vector<TuneStep> t;
  switch (number) {
    case 2:
      for (int hz : {3500, 3000, 4000}) {
        Tone(t, hz, random_below(49));
        Silence(t, 50);
      }
      break;
    case 3:
      for (int hz = 12000; hz > 1400; hz -= 100) Tone(t, hz, 6);
      break;
    case 4:
      Tone(t, 12500, 19);
      Silence(t, 1000);
      break;
    case 5:
      for (int i = 0; i < 20; ++i) {
        // Seven tones, 5700 to 14700 Hz, in each of 20 rounds: 140 x 5 ms plus the closing 300 ms
        // makes 1000 ms. The zero-length silences switch the speaker off between tones without
        // adding time.
        for (int hz = 5700; hz < 16000; hz += 1500) {
          Tone(t, hz, 5);
          Silence(t, 0);
        }
      }
      Silence(t, 300);
      break;
    case 6:
      for (int hz = 300; hz <= 1700; hz += 100) Tone(t, hz, 9);
      break;
    case 7:
      for (int i = 0; i < 30; ++i) {
        Tone(t, 523, 40);
        Tone(t, 659, 40);
      }
      Silence(t, 1400);
      break;
    case 8:
      for (int hz = 500; hz <= 1300; hz += 200) Tone(t, hz, 41);
      break;
    default:
      t.push_back({TuneStep::Kind::kBell, 0, 0});
      Silence(t, 500);
      break;
  }
  Silence(t, 0);  // the speaker is always left off
  return t;
}

int TuneLengthMs(const std::vector<TuneStep>& tune) {
  int ms = 0;
  for (const TuneStep& s : tune) ms += s.ms;
  return ms;
}

// A number outside 1..8 is brought back into range too: 0 and 99 both give 1 here, and both give 8
// in PreviousTune.
int NextTune(int number) { return number >= kTuneCount || number < 1 ? 1 : number + 1; }
int PreviousTune(int number) {
  return number <= 1 || number > kTuneCount ? kTuneCount : number - 1;
}

bool ChatKeyAllowed(uint8_t key) {
  return (key >= 32 && key < 127) || key == kChatBackspace || key == kChatReturn || key == kChatEsc;
}

// Updates the line state and returns the echo for one key. word_ holds the letters since the last
// blank or line start, so that they can be reprinted after a wrap.
std::string ChatLine::Take(char key) {
  std::string out;
  if (key == kChatBackspace) {
    if (column_ == 0) return out;
    out = "\b \b";
    --column_;
    if (!word_.empty()) {
      word_.pop_back();
    } else if (word_break_ > column_) {
      // Without this a later wrap would erase back to a column that no longer follows a blank.
      word_break_ = -1;  // the blank itself was erased
    }
    return out;
  }
  if (key == kChatReturn) {
    column_ = 0;
    word_break_ = -1;
    word_.clear();
    return "\r\n";
  }
  out.push_back(key);
  ++column_;
  if (key == ' ') {
    word_break_ = column_;
    word_.clear();
  } else {
    word_.push_back(key);
  }
  if (column_ > kWrapColumn) {
    // The key is already in the output and is erased with its word. With a blank at column 71,
    // "hello" ends at 76: five erasures, a new line, "hello" again, and the column becomes 5.
    if (word_break_ >= 0 && !word_.empty()) {
      for (int i = column_; i > word_break_; --i) out += "\b \b";
      out += "\r\n" + word_;
      column_ = static_cast<int>(word_.size());
    } else {
      // One unbroken run, or a blank as the crossing key: there is no word to move, so the text
      // stays and the next key starts a new line.
      out += "\r\n";
      column_ = 0;
      word_.clear();
    }
    word_break_ = -1;
  }
  return out;
}

// ---- Session flows ----------------------------------------------------------

namespace {

// The longest tune, 7, lasts 3800 ms, so an unanswered page can take 13 x 3800 ms, or 49.4 s.
constexpr int kPageRings = 13;

// Longest sleep between two looks for the sysop's key.
constexpr int kPollSliceMs = 100;

// Waits `ms` or until the sysop presses a key (stored in *key); the
// caller's keys meanwhile are taken and dropped. True for the sysop's key.
bool WaitForSysop(SessionIo& io, platform::Clock& clock, int ms, uint8_t* key) {
  const int64_t deadline = clock.MonotonicMs() + ms;
  for (;;) {
    while (io.KeyAvailable()) {
      const uint8_t k = io.WaitKey();
      if (!io.remote_key()) {
        *key = k;
        return true;
      }
    }
    // Checked after the keys, so even a step of 0 ms looks for the sysop once.
    const int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0) return false;
    // What was sent (the ring's dot) goes out before the wait, which sleeps
    // in poll until a key or the end of the slice.
    const int64_t slice = std::min<int64_t>(left, kPollSliceMs);
    // With the carrier gone the slice is slept on the clock, so the loop does not spin if
    // KeyWithin returns early.
    if (!io.KeyWithin(slice) && !io.CarrierPresent()) clock.SleepMs(slice);
  }
}

// Plays one tune; true when the sysop's key interrupted it.
bool PlayTune(SessionIo& io, platform::Clock& clock, platform::Speaker* speaker,
              const std::vector<TuneStep>& tune, uint8_t* key) {
  bool answered = false;
  for (const TuneStep& step : tune) {
    if (speaker != nullptr) {
      switch (step.kind) {
        case TuneStep::Kind::kBell:
          speaker->Tone(kBellHz, kBellMs);
          break;
        case TuneStep::Kind::kTone:
          speaker->Tone(step.hz, step.ms);
          break;
        case TuneStep::Kind::kSilence:
          speaker->Off();
          break;
      }
    }
    if (WaitForSysop(io, clock, step.ms, key)) {
      answered = true;
      break;
    }
  }
  if (speaker != nullptr) speaker->Off();
  return answered;
}

}  // namespace

void ChatMode(SessionIo& io, const HostConfig& config) {
  ChatLine line;
  bool caller_side = false;
  io.SetColor(config.chat_sysop_color);
  for (;;) {
    const uint8_t key = io.ReadKey();
    // Describes the key just read, so it has to be asked before the next read.
    const bool from_caller = io.remote_key();
    if (!ChatKeyAllowed(key)) continue;
    if (key == kChatEsc) break;
    if (from_caller != caller_side) {
      caller_side = from_caller;
      io.SetColor(caller_side ? config.chat_user_color : config.chat_sysop_color);
    }
    const std::string out = line.Take(static_cast<char>(key));
    if (!out.empty()) io.SendText(out);
  }
  io.RestoreDefaultColor();
  io.SendLine();
}

void ForcedSysopChat(SessionIo& io, const HostConfig& config) {
  io.SendLine();
  io.SendLine();
  io.SetColor(12);
  io.SendLine("Chat mode enabled. ESC exits.");
  ChatMode(io, config);
}

bool RingForSysop(SessionIo& io, platform::Clock& clock, platform::Speaker* speaker, int* tune) {
  // Setting the low bit keeps the seed from being zero. Only tune 2 draws from it, with new
  // lengths on each ring.
  std::minstd_rand rng(static_cast<uint32_t>(clock.MonotonicMs()) | 1u);
  auto random_below = [&rng](int n) {
    return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<uint32_t>(n));
  };
  bool answered = false;
  uint8_t key = 0;
  for (int i = 0; i < kPageRings && !answered; ++i) {
    io.SendText(".");
    io.ShowConsole();
    answered = PlayTune(io, clock, speaker, PageTune(*tune, random_below), &key);
  }
  // key is still 0 after an unanswered page, so the tune then stays as it was.
  if (key == 'A' || key == 'a') *tune = NextTune(*tune);
  if (key == 'B' || key == 'b') *tune = PreviousTune(*tune);
  return answered;
}

}  // namespace kite::host
