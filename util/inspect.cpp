/*
 * Formats names, lines and headers for the listing verbs and checks the message numbers they are
 * given. ReadStoredMessage builds on StoredMessageNumber, which tests the range and then the
 * deleted flag; only after both is the text read. A refusal is not an error Status: it comes back
 * as 0, so callers must test for both.
 */
#include "util/inspect.h"

#include "msgbase/util/strings.h"
#include "util/command_line.h"
#include "util/message_text.h"

namespace kite::util {

// Each marker is sought in the whole name, and a later hit replaces the earlier cut. Offsets found
// in the upper-cased copy are applied to the original, so UpperCase must keep the length.
std::string StripNameSuffix(std::string_view name) {
  const std::string upper = msgbase::UpperCase(name);
  std::string result(name);
  for (std::string_view marker : {" AT ", " @ ", " OF "}) {
    size_t at = upper.find(marker);
    if (at != std::string::npos) result = std::string(name.substr(0, at));
  }
  return result;
}

bool IsDisplayLine(std::string_view line) {
  const std::string upper = msgbase::UpperCase(line);
  for (std::string_view marker : {"\x01", " * ORIGIN", "SEEN-BY", "SEEN_BY", "PATH", "AREA", "---"}) {
    size_t at = upper.find(marker);
    // Only the first hit of a marker counts: in "The PATH is long" it starts at 4, so the line is
    // shown.
    if (at != std::string::npos && at < 4) return false;
  }
  return true;
}

void WriteMessageHead(std::ostream& out, int32_t number, const msgbase::MessageHeader& h) {
  out << "    Num: " << number << '\n'
      << "   Date: " << h.date << '\n'
      << "   From: " << StripNameSuffix(h.from) << '\n'
      << "     To: " << StripNameSuffix(h.to) << '\n'
      << "Subject: " << h.subject << '\n'
      << std::string(37, '-') << '\n';
}

std::string PrintedLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char ch : line)
    if (ch != '\r' && ch != '\n') out.push_back(ch);
  return out;
}

Result<int32_t> StoredMessageNumber(VerbContext& c, std::string_view tag, size_t arg,
                                    bool deleted_ok) {
  const long n = OptionNumber(c.Arg(arg));
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  if (n < 1 || n > *top) {
    // Writing past the end would grow the index with empty records up to it.
    c.Refuse("Message " + c.Arg(arg) + " is not in area " + msgbase::UpperCase(tag) +
             (*top == 0 ? " (the area is empty)."
                        : " (its messages are 1 to " + std::to_string(*top) + ")."));
    // Messages count from 1, so 0 cannot be mistaken for one.
    return 0;
  }
  if (!deleted_ok) {
    msgbase::VxIndexRecord r;
    KITE_RETURN_IF_ERROR(c.vx.ReadVxIndex(static_cast<int32_t>(n), &r));
    if (r.IsDeleted()) {
      c.Refuse("Message " + std::to_string(n) + " of area " + msgbase::UpperCase(tag) +
               " is deleted.");
      return 0;
    }
  }
  return static_cast<int32_t>(n);
}

Result<int32_t> ReadStoredMessage(VerbContext& c, std::string_view tag, size_t arg,
                                  std::string* text) {
  Result<int32_t> n = StoredMessageNumber(c, tag, arg, /*deleted_ok=*/false);
  // Passes on an error or a refusal alike, with *text untouched.
  if (!n.ok() || *n == 0) return n;
  msgbase::VxIndexRecord r;
  KITE_RETURN_IF_ERROR(ReadWholeMessage(c.vx, *n, &r, text));
  return n;
}

}  // namespace kite::util
