// LINKREPLIES: rebuild an area's reply chains from the subjects.
#include <deque>
#include <map>

#include "msgbase/util/strings.h"
#include "util/verb.h"

namespace kite::util {
namespace {

// The subject without its reply marks, upper-cased.
std::string StripReply(std::string_view subject) {
  std::string_view s = subject;
  for (std::string_view mark : {"Re:", "RE:", "(R)"})
    if (s.starts_with(mark)) s.remove_prefix(mark.size());
  while (s.size() > 1 && s.front() == ' ') s.remove_prefix(1);
  return msgbase::UpperCase(s);
}

}  // namespace

Status RunLinkReplies(VerbContext& c) {
  const std::string tag = c.Arg(1);
  c.out << "Re-Linking reply chains in area: " << tag << ".\n";
  Result<int32_t> top = c.vx.HighestVxMessage(tag);
  if (!top.ok()) return top.status();
  msgbase::VxIndexRecord r;
  std::vector<std::string> subject(static_cast<size_t>(*top) + 1);
  std::vector<bool> live(static_cast<size_t>(*top) + 1, false);
  for (int32_t n = 1; n <= *top; ++n) {
    KITE_RETURN_IF_ERROR(c.vx.ReadVxIndex(n, &r));
    if (r.reply_to != 0 || r.next_reply != 0) {
      KITE_RETURN_IF_ERROR(c.vx.RewriteVxIndex(n, [](msgbase::VxIndexRecord& x) {
        x.reply_to = 0;
        x.next_reply = 0;
        return Status::OK();
      }));
    }
    live[n] = !r.IsDeleted();
    subject[n] = msgbase::UpperCase(r.subject);
  }
  // Each reply goes behind the first earlier message of its subject that has
  // no successor yet: per subject, those messages in ascending order.
  std::map<std::string, std::deque<int32_t>> open;
  int32_t links = 0;
  for (int32_t i = 1; i <= *top; ++i) {
    if (!live[i]) continue;  // a deleted message is no part of any chain
    if (c.terminal) c.out << "Checking: " << i << '\r' << std::flush;
    const std::string& s = subject[i];
    const std::string t = StripReply(s);
    std::deque<int32_t>& free = open[t];
    if (i > 1 && t != s && !free.empty()) {
      const int32_t j = free.front();
      free.pop_front();
      c.out << "Linked message number " << i << " to message number " << j << '\n';
      KITE_RETURN_IF_ERROR(c.vx.RewriteVxIndex(j, [i](msgbase::VxIndexRecord& x) {
        x.next_reply = static_cast<int16_t>(i);
        return Status::OK();
      }));
      KITE_RETURN_IF_ERROR(c.vx.RewriteVxIndex(i, [j](msgbase::VxIndexRecord& x) {
        x.reply_to = static_cast<int16_t>(j);
        return Status::OK();
      }));
      ++links;
    }
    free.push_back(i);
  }
  c.out << links << " reply link(s) made.\n";
  return Status::OK();
}

}  // namespace kite::util
