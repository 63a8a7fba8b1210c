// The control-line operations on arbitrary raw texts: no crash, and a parsed
// SEEN-BY or PATH list survives formatting and parsing again unchanged.
//
// fuzz-flags: -entropic=0
// (the entropic schedule's bookkeeping took almost half of this target's time)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "msgbase/text/body_text.h"
#include "msgbase/text/control_lines.h"

using namespace kite::msgbase;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string raw = input;
  NetNodeList seen = ParseSeenBy(&raw);
  Check(raw.size() <= input.size());
  Check(ExtractSeenBy(&raw).empty());  // all of them went
  SortNetNodes(&seen);
  for (size_t i = 1; i < seen.size(); ++i) {
    Check(seen[i - 1].net < seen[i].net ||
          (seen[i - 1].net == seen[i].net && seen[i - 1].node <= seen[i].node));
  }
  FormatSeenBy(&raw, seen);
  std::string copy = raw;
  Check(ParseSeenBy(&copy) == seen);

  raw = input;
  NetNodeList path = ParsePath(&raw);
  FormatPath(&raw, path);
  AddToPath(&raw, 1, 2);
  path.push_back({1, 2});
  copy = raw;
  Check(ParsePath(&copy) == path);

  raw = input;
  const std::string tag = FindAreaLine(raw);
  const bool inserted = EnsureAreaLine(&raw, "FUZZ.AREA");
  Check(inserted == tag.empty());
  Check(!FindAreaLine(raw).empty());

  std::vector<std::string> lines = SplitBodyLines(input);
  Check(!lines.empty() && lines.size() <= kMaxSplitLines);
  for (const std::string& line : lines) Check(line.size() <= kMaxSplitLineLength);
  const std::string joined = JoinBodyLines(lines);
  Check(SplitBodyLines(joined).size() <= lines.size());
  for (const std::string& line : lines) IsQuoteLine(line);
  return 0;
}
