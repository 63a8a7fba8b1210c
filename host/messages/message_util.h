// Small helpers shared by the reading and entry commands.
#pragma once

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

#include "host/core/session.h"
#include "host/messages/messages.h"
#include "msgbase/util/dates.h"
#include "msgbase/util/strings.h"

namespace kite::host {

// A typed number; anything that is not a whole number is 0.
inline long TypedNumber(std::string_view text) {
  long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return 0;
  return v;
}

// A prompt in `color` (PROMPTCOLOR when negative), the answer read in the
// highlight colour and upper-cased, without control characters. (Its own
// name: the file commands have an AskUpper of the same parameter types, and
// two of one name would be one function to the linker.)
inline std::string AskUpperLine(Session& s, std::string_view prompt, int color = -1) {
  s.io().SetColor(color < 0 ? s.config().prompt_color : color);
  s.io().SendText(prompt);
  s.io().SetColor(s.config().hilight_color);
  std::string answer = msgbase::UpperCase(WithoutControls(s.io().InputText()));
  s.io().RestoreDefaultColor();
  return answer;
}

// The current area's highest message number, 0 when it cannot be read.
inline int HighestInArea(Session& s) {
  Result<int32_t> high = Base(s).HighestMessage(AreaTag(s), AreaDir(s));
  return high.ok() ? high.value() : 0;
}

// Whole minutes of reading or posting.
class Stopwatch {
 public:
  explicit Stopwatch(Session& s) : session_(s), start_(s.platform().clock->Now()) {}
  int Minutes() { return msgbase::MinutesBetween(start_, session_.platform().clock->Now()); }

 private:
  Session& session_;
  platform::DateTime start_;
};

}  // namespace kite::host
