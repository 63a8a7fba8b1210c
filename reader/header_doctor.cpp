// The header doctor (ALT-D): every header field of the shown message rewritten.
#include <cctype>
#include <optional>
#include <string>

#include "msgbase/util/strings.h"
#include "reader/screen_common.h"
#include "reader/vxreader.h"

namespace kite::reader {

using platform::Key;

// The edits go to h, a copy of msg_, and reach the message base when Q hands h to
// UpdateMessageHeader. A drops the copy. Both ways out set stale_, so the next Draw reads the
// stored message again.
void Reader::Doctor() {
  if (!HasMessage()) return;
  auto snap = term_.screen().Save();
  msgbase::MessageHeader h = msg_;
  const ReaderArea& a = config_.areas[area_];
  for (;;) {
    term_.ClearRows(8, term_.rows() - 1);
    // Printable is for the screen alone: h keeps its own bytes, so a field nobody edits is written
    // back as it was read.
    const std::string values[9] = {Printable(h.from),
                                   Printable(h.to),
                                   Printable(h.date),
                                   Printable(h.subject),
                                   std::to_string(h.reply_to),
                                   std::to_string(h.next_reply),
                                   NetNode(h.orig_net, h.orig_node),
                                   NetNode(h.dest_net, h.dest_node),
                                   std::to_string(h.attribute)};
    const char* const labels[9] = {
        "1. From name.......... ", "2. To name............ ", "3. Date/Time.......... ",
        "4. Subject............ ", "5. Reply-to........... ", "6. Next-reply......... ",
        "7. Origination........ ", "8. Destination........ ", "9. Attribute byte..... "};
    for (int i = 0; i < 9; ++i) {
      term_.Put(3, 8 + i, labels[i], kLabel);
      term_.Put(26, 8 + i, values[i], kValue);
    }
    // The nine fields take rows 8 to 16, the question stands on row 18, and the entry prompts use
    // ask + 1, row 19.
    const int ask = 8 + 10;
    term_.Put(3, ask, "Option to change, <Q> quit/save, or <A> abort ? ", kLabel);
    Key k = term_.ReadKey();
    if (k.extended()) continue;
    const char c = static_cast<char>(std::toupper(k.ch));
    if (c == 'A') {
      stale_ = true;
      break;
    }
    if (c == 'Q') {
      base_.SetAreaFormat(Format(a));
      Status s = base_.UpdateMessageHeader(a.tag, Dir(a), number_, h);
      // Set before the status is checked, so that after a failed write the screen also shows what
      // the base holds and not the edits.
      stale_ = true;
      if (!s.ok()) {
        // The old screen has to come back first: a Restore after StatusLine would wipe the error
        // before it is read. This path therefore returns here instead of passing the Restore below
        // the loop.
        term_.screen().Restore(snap);
        StatusLine("Header not saved: " + s.ToString());
        term_.ReadKey();
        return;
      }
      break;
    }
    // Yields no value when the entry is abandoned, and the cases below then leave the field of h
    // alone. An entry left empty is still a value and is stored.
    auto field = [&](const char* prompt, size_t max) {
      term_.ClearRow(ask + 1);
      return term_.Ask(3, ask + 1, prompt, max, kLabel, kValue);
    };
    // Both callers allow four characters, so a decimal entry ends at 9999 and fits the int16_t
    // fields.
    auto number = [](const std::string& s) {
      return static_cast<int16_t>(msgbase::ParseSettingNumber(TrimBlanks(s)));
    };
    std::optional<std::string> v;
    switch (c) {
      case '1':
        if ((v = field("From user name > ", 35))) h.from = msgbase::CapitalInitials(*v);
        break;
      case '2':
        if ((v = field("To user name > ", 35))) h.to = msgbase::CapitalInitials(*v);
        break;
      case '3':
        if ((v = field("Date/Time > ", 20))) h.date = *v;
        break;
      case '4':
        if ((v = field("Subject > ", 72))) h.subject = *v;
        break;
      case '5':
        if ((v = field("Reply-To > ", 4))) h.reply_to = number(*v);
        break;
      case '6':
        if ((v = field("NextReply > ", 4))) h.next_reply = number(*v);
        break;
      case '7':
        term_.ClearRow(ask + 1);
        term_.Put(3, ask + 1, "Origin > ", kLabel);
        ReadNetNode(&h.orig_net, &h.orig_node, 10);
        break;
      case '8':
        term_.ClearRow(ask + 1);
        term_.Put(3, ask + 1, "Destination > ", kLabel);
        ReadNetNode(&h.dest_net, &h.dest_node, 10);
        break;
      case '9':
        if ((v = field("Attribute (much easier to change with ALT-F from main screen) > ", 5))) {
          h.attribute = static_cast<uint16_t>(msgbase::ParseSettingNumber(TrimBlanks(*v)));
        }
        break;
      default:
        break;
    }
  }
  term_.screen().Restore(snap);
}

}  // namespace kite::reader
