// Forwarding a copy of the shown message (ALT-W) and killing it (ALT-K).
#include <string>

#include "msgbase/util/strings.h"
#include "reader/screen_common.h"
#include "reader/vxreader.h"

namespace kite::reader {

namespace {

// Attribute bits that would make a mailer or tosser act on a copy once more.
constexpr uint16_t kForwardClearedBits = msgbase::attr::kFileAttached | msgbase::attr::kSent |
                                         msgbase::attr::kReceived | msgbase::attr::kInTransit |
                                         msgbase::attr::kKillSent;

}  // namespace

void Reader::Forward() {
  if (!HasMessage()) return;
  auto snap = term_.screen().Save();
  const size_t from_area = area_;
  size_t target = area_;
  if (!YesNo("Use same area (Y/N) ? ")) {
    int pick = PickArea(static_cast<int>(area_));
    term_.screen().Restore(snap);
    if (pick < 0) return;
    target = static_cast<size_t>(pick);
  }
  const ReaderArea& t = config_.areas[target];
  std::string result;  // of the copy before, shown while the next name is asked
  for (;;) {
    term_.ClearRows(8, term_.rows() - 1);
    int y = 9;
    if (target != from_area) term_.Put(3, y++, "Area: " + UpperCase(VxStem(t.tag)), kLabel);
    if (!result.empty()) term_.Put(3, y + 2, Fit(result, 77), kValue);
    auto name = term_.Ask(3, y, "User name to forward to (ENTER quits) ? ", 35, kLabel, kValue);
    if (!name || TrimBlanks(*name).empty()) break;
    msgbase::MessageHeader copy = msg_;
    copy.to = msgbase::CapitalInitials(TrimBlanks(*name));
    if (copy.to.size() > 35) copy.to.resize(35);
    if (IsNetmail(t)) {
      term_.Put(3, y + 1, "Node address (ENTER for same) ? ", kLabel);
      if (!ReadNetNode(&copy.dest_net, &copy.dest_node, 12)) break;
    }
    for (int i = 0; i < copy.line_count && i < static_cast<int>(msgbase::kMaxMessageLines); ++i) {
      if (copy.lines[i].empty() || copy.lines[i].back() != '\r') copy.lines[i] += '\r';
    }
    copy.attribute &= static_cast<uint16_t>(~kForwardClearedBits);
    copy.reply_to = 0;
    copy.next_reply = 0;
    // Under the original's MSGID the copy would be dropped as a duplicate.
    const Status stamped = msgbase::GiveOwnMsgid(MsgidSourceNow(), &copy);
    base_.SetAreaFormat(Format(t));
    auto written = base_.WriteNewMessage(t.tag, Dir(t), copy);
    // No key is waited for: the next name typed goes to the next question.
    result = !written.ok()                ? written.status().IsFull()
                                                ? "Not written: " + AreaFullLine(t)
                                                : "Not written: " + written.status().ToString()
             : stamped.ok()               ? "Done."
                                          : "Done, without a MSGID: " + stamped.ToString();
  }
  term_.screen().Restore(snap);
  area_ = from_area;
  stale_ = true;
}

void Reader::Kill() {
  if (!YesNo("Kill current message, are you sure (Y/N) ? ")) return;
  const ReaderArea& a = config_.areas[area_];
  base_.SetAreaFormat(Format(a));
  Status s = base_.DeleteMessage(a.tag, Dir(a), number_);
  stale_ = true;
  if (!s.ok()) {
    StatusLine(Fit("Message not killed: " + s.ToString(), 80));
    term_.ReadKey();
  }
}

}  // namespace kite::reader
