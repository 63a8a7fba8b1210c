// BENCHMARK: time reading one area in both formats, headers alone and whole.
#include <cstdio>
#include <functional>

#include "msgbase/fido/fido_message.h"
#include "platform/clock.h"
#include "util/verb.h"

namespace kite::util {
namespace {

struct Pass {
  int32_t messages = 0;
  int64_t ms = 0;
  // An empty area gives 0 instead of a division by zero. 1500 ms over 600 messages gives 2.5.
  double PerMessageMs() const { return messages > 0 ? static_cast<double>(ms) / messages : 0; }
};

// Calls read for 1 to count in order and measures the whole loop, not each call, so reads shorter
// than a millisecond still add up. The first failing read ends the pass with its status and no
// time is reported.
Result<Pass> TimePass(platform::Clock& clock, int32_t count,
                      const std::function<Status(int32_t)>& read) {
  Pass p;
  p.messages = count;
  const int64_t start = clock.MonotonicMs();
  for (int32_t n = 1; n <= count; ++n) KITE_RETURN_IF_ERROR(read(n));
  p.ms = clock.MonotonicMs() - start;
  return p;
}

// `value` written over the template from 1-based column `column` on.
void Put(std::string* line, size_t column, const std::string& value) {
  // Columns start at 1; a column of 0 would wrap round in the unsigned subtraction. Four
  // characters at column 28 need a line of 27 + 4 = 31, and a shorter line is filled up with
  // spaces first, because replace must not start past the end.
  if (line->size() < column - 1 + value.size()) line->resize(column - 1 + value.size(), ' ');
  line->replace(column - 1, value.size(), value);
}

// The format must take exactly one double, which is why message counts are also printed with
// %4.0f. Output past 31 characters is cut off.
std::string Number(const char* format, double v) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// Fido values go to column 20 and VX values to column 28, under the headings. The index row takes
// Fido as 1 and divides the VX time per message by Fido's: 0.50 ms against 2.00 ms prints 0.25, so
// below 1 means VX was faster.
void WriteTable(std::ostream& out, std::string_view title, const Pass& fido, const Pass& vx) {
  std::string count = "Num Messages                   ";
  std::string time = "Read Time                      ";
  std::string per = "Time/Msg                       ";
  std::string index = "Index                 1        ";
  Put(&count, 20, Number("%4.0f", fido.messages));
  Put(&count, 28, Number("%4.0f", vx.messages));
  Put(&time, 20, Number("%4.1f", fido.ms / 1000.0));
  Put(&time, 28, Number("%4.1f", vx.ms / 1000.0));
  Put(&per, 20, Number("%4.2f", fido.PerMessageMs()));
  Put(&per, 28, Number("%4.2f", vx.PerMessageMs()));
  // A pass too fast for the clock has no ratio.
  Put(&index, 28,
      fido.PerMessageMs() > 0 ? Number("%4.2f", vx.PerMessageMs() / fido.PerMessageMs()) : " n/a");
  out << title << "\n\n"
      << "                   FIDO    VXMS\n"
      << count << '\n'
      << time << '\n'
      << per << '\n'
      << index << '\n';
}

}  // namespace

Status RunBenchmark(VerbContext& c) {
  const std::string dir = c.Arg(1);
  const std::string tag = c.Arg(2);
  // The verb table asks for no arguments on behalf of BENCHMARK, so they are checked here. A
  // second argument that begins with a slash is an option, not a tag.
  if (dir.empty() || tag.empty() || tag.starts_with("/")) {
    return c.Refuse("BENCHMARK needs a Fido directory and a VX area tag.");
  }
  Result<int32_t> fido_count = msgbase::HighestFidoMessage(*c.p.fs, dir);
  if (!fido_count.ok()) return fido_count.status();
  Result<int32_t> vx_count = c.vx.HighestVxMessage(tag);
  if (!vx_count.ok()) return vx_count.status();
  platform::Clock& clock = *c.p.clock;
  // One header serves all four readers, which capture it by reference. Each read overwrites the
  // last, and the contents are not looked at; only the time counts.
  msgbase::MessageHeader h;
  auto fido_header = [&](int32_t n) {
    return msgbase::ReadFidoHeader(*c.p.fs, msgbase::FidoMessagePath(dir, n), &h);
  };
  auto fido_whole = [&](int32_t n) {
    return msgbase::ReadFidoMessage(*c.p.fs, msgbase::FidoMessagePath(dir, n), &h);
  };
  auto vx_header = [&](int32_t n) { return c.vx.ReadMessageHeader(tag, n, &h); };
  auto vx_whole = [&](int32_t n) { return c.vx.ReadMessage(tag, n, &h); };

  Result<Pass> a = TimePass(clock, *fido_count, fido_header);
  if (!a.ok()) return a.status();
  Result<Pass> b = TimePass(clock, *vx_count, vx_header);
  if (!b.ok()) return b.status();
  WriteTable(c.out, "Test: Read Message Header", *a, *b);
  c.out << "---------------------------------\n";
  // The two results are reused from here on, so the header table has to be written before this
  // point.
  a = TimePass(clock, *fido_count, fido_whole);
  if (!a.ok()) return a.status();
  b = TimePass(clock, *vx_count, vx_whole);
  if (!b.ok()) return b.status();
  WriteTable(c.out, "Test: Read Message Header & Body", *a, *b);
  c.out << "(Read Time in seconds, Time/Msg in milliseconds.)\n";
  return Status::OK();
}

}  // namespace kite::util
