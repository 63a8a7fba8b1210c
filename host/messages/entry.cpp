#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <span>

#include "host/core/menu.h"
#include "host/messages/message_util.h"
#include "host/messages/messages.h"
#include "msgbase/config/areas_bbs.h"
#include "msgbase/fido/ftn_address.h"
#include "msgbase/fido/fido_message.h"
#include "msgbase/fido/msgid.h"
#include "msgbase/text/body_text.h"
#include "msgbase/util/dates.h"
#include "msgbase/util/strings.h"

namespace kite::host {
namespace {

using msgbase::MessageHeader;
constexpr int kMaxLines = static_cast<int>(msgbase::kMaxMessageLines);

enum class Flow { kNew, kReply, kComment, kEdit };

// A header field typed by the caller: no control characters get stored.
std::string AskField(Session& s, std::string_view label, int width) {
  s.io().SendText(label);
  return WithoutControls(s.io().InputField(width, true));
}

void AddPostMinutes(Session& s, int minutes, bool from_reading) {
  s.user.post_minutes = static_cast<uint16_t>(s.user.post_minutes + minutes);
  s.today.write_minutes += minutes;
  if (from_reading) {
    s.user.read_minutes = static_cast<uint16_t>(std::max(0, s.user.read_minutes - minutes));
    s.today.read_minutes = std::max(0, s.today.read_minutes - minutes);
  }
}

std::string StripCr(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return std::string(line);
}

std::vector<std::string> LinesOf(const MessageHeader& m) {
  return std::vector<std::string>(m.lines.begin(), m.lines.begin() + m.line_count);
}

void SetLines(MessageHeader* m, const std::vector<std::string>& lines) {
  const size_t n = std::min(lines.size(), msgbase::kMaxMessageLines);
  for (size_t i = 0; i < msgbase::kMaxMessageLines; ++i) m->lines[i] = i < n ? lines[i] : "";
  m->line_count = static_cast<int16_t>(n);
}

void InsertLineAt(MessageHeader* m, int index, std::string text) {
  std::vector<std::string> lines = LinesOf(*m);
  lines.insert(lines.begin() + index, std::move(text));
  SetLines(m, lines);
}

void ListLines(Session& s, const MessageHeader& m) {
  s.io().ClearScreen();
  for (int i = 0; i < m.line_count; ++i) {
    std::string number = std::to_string(i + 1);
    if (number.size() == 1) number = " " + number;
    s.io().RestoreDefaultColor();
    s.io().SendText(number + ":");
    s.io().SetColor(s.config().hilight_color);
    s.io().SendLine(Harmless(StripCr(m.lines[i])));
  }
  s.io().RestoreDefaultColor();
}

std::string CurrentDate(Session& s) {
  // The field's NUL is no part of the text the caller is shown.
  return msgbase::FidoDateText(s.platform().clock->Now());
}

// The From of a new message, with the alias question where the area allows it.
std::string AskFrom(Session& s) {
  const std::string name = msgbase::ProperName(s.user.name);
  if (s.area.alias_allowed() && s.user.alias.size() >= 2 &&
      msgbase::UpperCase(s.user.alias) != msgbase::UpperCase(s.user.name)) {
    s.io().SendText("Use your alias (Y/N) ? ");
    s.io().SetColor(15);
    const std::string a = msgbase::UpperCase(s.io().InputText());
    s.io().RestoreDefaultColor();
    if (a.starts_with("Y")) return msgbase::ProperName(s.user.alias) + " (A)";
  }
  return name;
}

void SetCommonFields(Session& s, MessageHeader* m, bool is_private) {
  m->attribute = is_private ? msgbase::attr::kPrivate : 0;
  if (s.area.kind != kAreaKindNet) m->attribute |= msgbase::attr::kLocal;
  m->orig_net = static_cast<int16_t>(s.config().net);
  m->orig_node = static_cast<int16_t>(s.config().node);
  m->cost = 0;
  if (s.area.kind != kAreaKindNet) {
    m->dest_net = static_cast<int16_t>(s.config().net);
    m->dest_node = static_cast<int16_t>(s.config().node);
  }
  m->next_reply = 0;
}

bool AskPrivate(Session& s) {
  if (!s.area.private_allowed()) return false;
  s.io().SendText("Private: ");
  const std::string a = s.io().InputText();
  return !a.empty() && (a[0] == 'Y' || a[0] == 'y');
}

bool NoCredits(Session& s) {
  if (s.user.netmail_credits > 0) return false;
  if (!FindTextFileVariant(s, "NOCREDIT.TXT").empty()) {
    ShowTextFile(s, "NOCREDIT.TXT");
  } else {
    s.io().SendLine("Sorry, you have no netmail credit available. Please contact sysop.");
  }
  s.io().WaitKey();
  return true;
}

// Asks a net or node number; 0 when the caller gave up.
int AskAddressPart(Session& s, std::string_view what, std::string_view help_second) {
  for (;;) {
    const std::string a = AskUpperLine(
        s, "Enter " + std::string(what) + " to send message, # for list, or ? for help : ");
    if (a == "Q" || a == "A") return 0;
    if (a == "?") {
      s.io().SendLine("Since you are in the NETMAIL area, you are required to enter a");
      s.io().SendLine(help_second);
      s.io().SendLine("information on net/node numbers and their use in the netmail");
      s.io().SendLine("area, consult the help feature from the main menu.");
      continue;
    }
    const long v = TypedNumber(a);
    if (v > 0 && v <= 32767) return static_cast<int>(v);
  }
}

// A message cut on reading cannot be written back without losing its end.
bool WasCutOnReading(Session& s, const MessageHeader& m) {
  for (int i = 0; i < m.line_count; ++i) {
    if (StripCr(m.lines[i]) == msgbase::kFidoTooManyLines) return true;
  }
  return Base(s).area_format() == msgbase::AreaFormat::kVx && m.line_count >= kMaxLines;
}

// Quoting.
struct QuoteState {
  std::string prefix;
};

std::string QuoteLine(const MessageHeader& original, std::string_view line, QuoteState* q) {
  std::string text = StripCr(line);
  if (!msgbase::IsQuoteLine(text)) text = QuoteInitials(original.from) + text;
  const size_t gt = text.find('>');
  const std::string prefix = gt == std::string::npos ? std::string() : text.substr(0, gt + 1);
  if (text.size() < 6 && prefix != q->prefix) text.clear();
  q->prefix = prefix;
  return text;
}

// What a quote takes of the original: its text, not the lines that only
// travel with it (control lines, SEEN-BY and PATH, the tear and origin lines).
bool IsQuotable(std::string_view line) {
  if (!IsShownLine(line)) return false;
  while (line.starts_with(' ')) line.remove_prefix(1);
  return !line.starts_with("* Origin:");
}

void QuoteAll(MessageHeader* reply, const MessageHeader& original) {
  QuoteState q;
  int last_quoted = -1;
  // The empty lines before the tear line are the trailer's, not the text's.
  int end = original.line_count;
  while (end > 0 && (!IsQuotable(original.lines[end - 1]) ||
                     StripCr(original.lines[end - 1]).empty())) {
    --end;
  }
  for (int i = 0; i < end && reply->line_count < kMaxLines; ++i) {
    if (!IsQuotable(original.lines[i])) continue;
    std::string line = QuoteLine(original, original.lines[i], &q);
    if (line.size() > 78) line.resize(78);
    last_quoted = reply->line_count;
    reply->lines[reply->line_count++] = Harmless(line);
  }
  if (last_quoted >= 0 && reply->lines[last_quoted].size() < 73) {
    reply->lines[last_quoted].resize(73, ' ');
  }
  if (reply->line_count < kMaxLines) reply->lines[reply->line_count++] = "";
}

int AskLineNumber(Session& s, std::string_view first, std::string_view second, int count) {
  s.io().SendLine(first);
  const long v = TypedNumber(AskUpperLine(s, second));
  return (v >= 1 && v <= count) ? static_cast<int>(v) : 0;
}

void QuoteMenu(Session& s, MessageHeader* reply, const MessageHeader& original) {
  SessionIo& io = s.io();
  QuoteState q;
  int start = 0, end = 0;
  const std::string block_line =
      "wish to copy from the ORIGINAL message [1.." + std::to_string(original.line_count) + "] > ";
  for (;;) {
    const std::string a =
        AskUpperLine(s, "Quote: (L)ist, list (O)rig, (S)tart, (E)nd, (I)nsert, (Q)uit, (H)elp ?");
    if (a == "Q") return;
    if (a == "L") {
      ListLines(s, *reply);
    } else if (a == "O") {
      io.ClearScreen();
      for (int i = 0; i < original.line_count; ++i) {
        if (!IsQuotable(original.lines[i])) continue;
        std::string number = std::to_string(i + 1);
        if (number.size() == 1) number = " " + number;
        io.SendLine(number + ":" + Harmless(StripCr(original.lines[i])));
      }
    } else if (a == "S") {
      start = AskLineNumber(s, "Enter the STARTING line number of the block of text that you",
                            block_line, original.line_count);
    } else if (a == "E") {
      end = AskLineNumber(s, "Enter the ENDING line number of the block of text that you",
                          block_line, original.line_count);
    } else if (a == "I") {
      const int after = AskLineNumber(
          s, "Enter the line number of the REPLY that you wish the original",
          "text to be inserted AFTER [1.." + std::to_string(reply->line_count) + "] > ",
          reply->line_count);
      if (end < start) end = 0;
      if (start == 0 || end == 0 || after == 0) {
        io.SendLine("One of the line numbers you have entered is invalid. Please");
        io.SendLine("Try again.");
        continue;
      }
      const int total = reply->line_count + (end - start + 1);
      if (total > kMaxLines) {
        io.SendLine("The maximum size of a message is 100 lines long. To ");
        io.SendLine("insert the text would total " + std::to_string(total) + " ");
        io.SendLine("lines. Please re-adjust your values and try again.");
        continue;
      }
      io.SendLine("Copying original lines [" + std::to_string(start) + ".." + std::to_string(end) +
                  "] and inserting them");
      io.SendLine("after line number " + std::to_string(after));
      q.prefix.clear();
      int at = after;
      for (int i = start; i <= end; ++i) {
        if (!IsQuotable(original.lines[i - 1])) continue;
        std::string line = QuoteLine(original, original.lines[i - 1], &q);
        if (line.size() > 82) line.resize(82);
        InsertLineAt(reply, at++, Harmless(line));
      }
      if (reply->line_count < kMaxLines) reply->lines[reply->line_count++] = "";
      return;
    }
  }
}

std::string MenuPrompt(Flow flow, bool spell) {
  switch (flow) {
    case Flow::kNew:
      return spell ? "Enter: Cont, Edit, Del, Ins, List, Full scrn ed, Save, Abort, Z-Spellcheck ? "
                   : "Enter: Cont, Edit, Del, Ins, List, Full screen edit, Save, Abort ? ";
    case Flow::kReply:
      return spell ? "Reply: Cont, Edit, Del, Ins, List, Full scrn ed, Quote, Save, Abort, "
                     "Z-Spellchk ? "
                   : "Reply: Cont, Edit, Del, Ins, List, Full screen edit, Quote, Save, Abort ? ";
    case Flow::kComment:
      return spell ? "Comment: Cont, Edit, Del, Ins, List, Full scrn ed, Save, Abort, Z-Spellchk ? "
                   : "Comment: Cont, Edit, Del, Ins, List, Full screen edit, Save, Abort ? ";
    case Flow::kEdit:
      return spell ? "Edit: Cont, Edit, Del, Ins, List, Full scrn ed, Save, Abort, Z-Spellchk ? "
                   : "Edit: Cont, Edit, Del, Ins, List, Full screen editor, Save, Abort ? ";
  }
  return {};
}

// Lines a message of `area` may hold while it is typed. A Fido message reads
// back only kMaxFidoTextLines lines, so there the whole message (tear and
// origin included) must fit in those. An edited message gets no tear or origin
// lines: its own are in its text already.
// `held` control lines (kludges) go with the text and take lines of their own.
int TextLimit(Session& s, const AreaEntry& area, Flow flow, int held) {
  const int limit = (flow == Flow::kEdit ? kMaxLines : EntryLineLimit(area)) - held;
  if (Base(s).area_format() != msgbase::AreaFormat::kFido) return limit;
  // One line more: the reader adds its notice once a 98th line has anything after it.
  return limit - (kMaxLines - msgbase::kMaxFidoTextLines) - 1;
}

void TypeLines(Session& s, MessageHeader* m, int limit) {
  EnterLines(s.io(), s.config().message_text_color, limit, *m);
}

void FullScreen(Session& s, MessageHeader* m, int number, int limit) {
  VisualEdit(s, *m, number, s.area_name, limit);
}

// The edit menu; true for Save. `limit`: the lines the text may have.
bool EditMenu(Session& s, Flow flow, MessageHeader* m, int number, int limit,
              const MessageHeader* original) {
  SessionIo& io = s.io();
  for (;;) {
    const std::string a = AskUpperLine(s, MenuPrompt(flow, SpellCheckOffered(s)));
    if (a == "C") {
      if (m->line_count >= limit) {
        io.SendLine("You cannot enter any more lines in this message.");
      } else {
        TypeLines(s, m, limit);
      }
    } else if (a == "E") {
      if (m->line_count == 0) {
        io.SendLine("No lines in message to edit.");
        continue;
      }
      const long n = TypedNumber(
          AskUpperLine(s, "Edit line number [1.." + std::to_string(m->line_count) + "] ? "));
      if (n < 1 || n > m->line_count) {
        io.SendLine("Invalid line number");
        continue;
      }
      io.SendLine("Re-enter line below. 77 characters max.");
      io.SendText(">");
      m->lines[n - 1] = WithoutControls(io.InputField(77, false));
    } else if (a == "D") {
      if (m->line_count == 0) {
        io.SendLine("No lines in message to delete.");
        continue;
      }
      const long n = TypedNumber(
          AskUpperLine(s, "Delete line number [1.." + std::to_string(m->line_count) + "] ? "));
      if (n < 1 || n > m->line_count) {
        io.SendLine("Invalid line number.");
        continue;
      }
      std::vector<std::string> lines = LinesOf(*m);
      lines.erase(lines.begin() + (n - 1));
      SetLines(m, lines);
    } else if (a == "I") {
      if (m->line_count == 0) {
        io.SendLine("No lines in message. Use Continue instead.");
        continue;
      }
      if (m->line_count >= std::min(limit, kMaxLines - 1) ||
          (flow != Flow::kEdit && m->line_count >= limit - 1)) {
        io.SendLine("You cannot enter any more lines into this message.");
        continue;
      }
      const long n = TypedNumber(
          AskUpperLine(s, "Insert before what line [1.." + std::to_string(m->line_count) + "] ? "));
      if (n < 1 || n > m->line_count) {
        io.SendLine("Invalid line number.");
        continue;
      }
      io.SendLine("Enter text on the line below. 77 characters max length");
      io.SendText(">");
      InsertLineAt(m, static_cast<int>(n - 1), WithoutControls(io.InputField(77, false)));
    } else if (a == "L") {
      ListLines(s, *m);
    } else if (a == "F") {
      if (io.ansi()) {
        FullScreen(s, m, number, limit);
      } else {
        io.SendLine("You must have ANSI graphics set to use the full screen editor.");
      }
    } else if (a == "Z" && SpellCheckOffered(s)) {
      SpellCheck(s, *m);
    } else if (a == "Q" && flow == Flow::kReply && original != nullptr) {
      QuoteMenu(s, m, *original);
    } else if (a == "S") {
      // The tear and origin lines must fit; the visual editor may have filled
      // all 100 lines.
      if (flow != Flow::kEdit && m->line_count > limit) {
        io.SendLine("The message is " + std::to_string(m->line_count - limit) +
                    " line(s) too long for the origin line; delete some lines first.");
        continue;
      }
      return true;
    } else if (a == "A") {
      return false;
    }
  }
}

void HardLineEnds(MessageHeader* m) {
  for (int i = 0; i < m->line_count; ++i) {
    if (!m->lines[i].ends_with('\r')) m->lines[i] += '\r';
  }
}

void FinishText(Session& s, const AreaEntry& area, MessageHeader* m) {
  HardLineEnds(m);
  if (!IsEchoArea(area) || m->line_count + 3 > kMaxLines) return;
  m->lines[m->line_count++] = "\r";
  m->lines[m->line_count++] = std::string(kTearLine) + "\r";
  m->lines[m->line_count++] = OriginLine(s.config()) + "\r";
}

void StartEditing(Session& s, MessageHeader* m, int number, int limit) {
  s.io().SendLine("Enter text now. Type a blank line to exit entry mode.");
  if (s.io().ansi()) {
    FullScreen(s, m, number, limit);
  } else {
    TypeLines(s, m, limit);
  }
}

// This board's FidoNet address: ZONE, NET and NODE of the control file, with
// the point of AREAS.BBS's -NODE when that names the same node (a board that
// is a point says so there).
msgbase::FtnAddress BoardAddress(Session& s) {
  msgbase::FtnAddress own{static_cast<uint16_t>(s.config().net),
                        static_cast<uint16_t>(s.config().node),
                        static_cast<uint16_t>(s.config().zone), 0};
  msgbase::AreasBbs areas;
  if (msgbase::ReadAreasBbs(*s.platform().fs, "AREAS.BBS", &areas).ok() &&
      areas.own_net == own.net && areas.own_node == own.node &&
      (areas.own_zone == 0 || areas.own_zone == own.zone)) {
    own.point = areas.own_point;
  }
  return own;
}

// This board as the source of the MSGID lines of what is written here.
msgbase::MsgidSource MsgidSourceOf(Session& s) {
  return {*s.platform().fs, s.platform().clock->Now(), BoardAddress(s)};
}

bool InNetmail(const Session& s) { return s.area.kind == kAreaKindNet; }

// The lines the kludges of a new message will take.
int KludgeLines(Session& s, const MessageHeader& m, const MessageHeader* original) {
  return static_cast<int>(
      msgbase::WrittenHereKludges(m, original, BoardAddress(s), InNetmail(s), 0).size());
}

// Puts the kludges in front of the finished text. Without a serial (the
// serial file cannot be written) or without room the message goes without
// them rather than not at all; the log says so.
void PutKludgesInFront(Session& s, MessageHeader* m, const MessageHeader* original) {
  Status st = msgbase::PutWrittenHereKludges(MsgidSourceOf(s), InNetmail(s), original, m);
  if (!st.ok()) s.Log("   Message has no MSGID: " + st.ToString());
}

// A copy gets a MSGID of its own (see msgbase::GiveOwnMsgid).
void GiveOwnMsgid(Session& s, MessageHeader* m) {
  Status st = msgbase::GiveOwnMsgid(MsgidSourceOf(s), m);
  if (!st.ok()) s.Log("   Copy has no MSGID: " + st.ToString());
}

// What is said when the caller's time has run out while writing.
constexpr std::string_view kTimeUpSavingText = "Time is up: your message is being saved.";

// Runs the writing of a message (`write`: the editors and the edit menu,
// true for Save). When the caller's time runs out meanwhile, what was written
// is stored by `save` as Save would store it, with a line saying so, and the
// call then ends as it would have. Before that the caller is warned at 2 and
// at 1 minute left (the editors draw the warning their own way).
bool WriteOrSaveAtTimeUp(Session& s, const MessageHeader& m, const std::function<bool()>& write,
                         const std::function<void()>& save) {
  ScopedTimeWarning warning(s.io(), [&s](int left) {
    s.io().SendText("\r\n" + TimeLeftWarning(left) + "\r\n");
  });
  try {
    return write();
  } catch (const SessionEnded& ended) {
    if (ended.reason != EndReason::kTimeExhausted || m.line_count == 0) throw;
    // Nothing may wait for a key now: the time is gone.
    s.io().SetPagePause(false);
    s.io().SendText("\r\n" + std::string(kTimeUpSavingText) + "\r\n");
    // Whether it was stored, the save logs itself.
    s.Log("   Time ran out while writing: saving what was written");
    save();
    throw;
  }
}

// Said when the current area has given out its last message number.
constexpr std::string_view kAreaFullText =
    "This message area is full: nothing more can be saved. Please tell the sysop.";

// Stores a new message in the current area; the number or 0.
int StoreNew(Session& s, const MessageHeader& m) {
  Result<int32_t> n = Base(s).WriteNewMessage(AreaTag(s), AreaDir(s), m);
  if (!n.ok()) {
    s.io().SendLine(n.status().IsFull() ? std::string(kAreaFullText)
                                        : std::string("The message could not be saved."));
    s.Log("   Message not saved: " + n.status().ToString());
    return 0;
  }
  return n.value();
}

// Whether the current area is full, said so: the caller then writes nothing
// that cannot be saved.
bool RefuseIfAreaFull(Session& s) {
  if (HighestInArea(s) < msgbase::kMaxMessageNumber) return false;
  s.io().SendLine(std::string(kAreaFullText));
  s.Log("   Area " + s.area_name + " is full: no message written");
  return true;
}

// A post is counted, and a netmail charged, only once it is stored: a save
// the base refused (area full or locked, disk full) costs the caller nothing.
void CountPost(Session& s) {
  if (s.area.kind == kAreaKindNet && s.user.netmail_credits > 0) --s.user.netmail_credits;
  ++s.user.posts;
  ++s.today.messages_posted;
}

// Stores a message written in the current area (after Save, or when time ran
// out), for the flows that create one; `original` is the message a reply
// answers. The number or 0.
int SaveNew(Session& s, MessageHeader* m, const MessageHeader* original,
            std::string_view log_prefix) {
  s.io().SendLine("Saving message....");
  FinishText(s, s.area, m);
  PutKludgesInFront(s, m, original);
  const int n = StoreNew(s, *m);
  if (n == 0) return 0;
  CountPost(s);
  if (s.config().log_verbose) s.Log(std::string(log_prefix) + s.area_name + " to " + m->to);
  return n;
}

// Writing a new message in the current area: the editors, the edit menu and
// the save (at Save, or when time runs out). The number stored, 0 for none.
int WriteNew(Session& s, Flow flow, MessageHeader* m, const MessageHeader* original,
             std::string_view log_prefix, bool start_editing = true) {
  if (RefuseIfAreaFull(s)) return 0;
  const int limit = TextLimit(s, s.area, flow, KludgeLines(s, *m, original));
  int stored = 0;
  const auto save = [&] { stored = SaveNew(s, m, original, log_prefix); };
  const bool saved = WriteOrSaveAtTimeUp(s, *m, [&] {
    if (start_editing) {
      StartEditing(s, m, HighestInArea(s) + 1, limit);
    } else if (s.io().ansi()) {
      FullScreen(s, m, HighestInArea(s) + 1, limit);
    } else {
      TypeLines(s, m, limit);
    }
    return EditMenu(s, flow, m, HighestInArea(s) + 1, limit, original);
  }, save);
  if (saved) {
    save();
  } else {
    s.io().SendLine("Message aborted.");
  }
  return stored;
}

bool UserExists(Session& s, std::string_view upper_name) {
  Result<uint32_t> count = s.users->Count();
  for (uint32_t i = 1; count.ok() && i <= count.value(); ++i) {
    Result<UserRecord> u = s.users->Read(i);
    if (u.ok() && msgbase::UpperCase(u.value().name) == upper_name) return true;
  }
  return false;
}

}  // namespace

std::string ReplySubject(std::string_view subject) {
  std::string out(subject);
  if (out.find("Re:") == std::string::npos) out = "Re: " + out;
  if (out.size() > msgbase::kMaxSubjectLength) out.resize(msgbase::kMaxSubjectLength);
  return out;
}

std::string QuoteInitials(std::string_view from) {
  std::string out;
  if (from.empty()) return ">";
  out += from[0];
  for (size_t i = 0; i + 1 < from.size(); ++i) {
    if (from[i] != ' ') continue;
    const char c = from[i + 1];
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        std::string_view("(),.:;@[]").find(c) != std::string_view::npos || c == ' ') {
      continue;
    }
    out += msgbase::UpperChar(c);
  }
  return out + ">";
}

std::string OriginLine(const HostConfig& config) {
  std::string line = " * Origin: " + config.origin;
  const std::string& o = config.origin;
  if (o.find('(') == std::string::npos || o.find(')') == std::string::npos ||
      o.find('/') == std::string::npos) {
    line += " (" + std::to_string(config.zone) + ":" + std::to_string(config.net) + "/" +
            std::to_string(config.node) + ")";
  }
  return line;
}

void EnterMessage(Session& s) {
  SessionIo& io = s.io();
  Stopwatch watch(s);
  io.ClearScreen();
  if (RefuseIfAreaFull(s)) return;
  MessageHeader m;
  m.from = AskFrom(s);
  const bool netmail = s.area.kind == kAreaKindNet;
  if (netmail) {
    io.SendLine();
    io.SetColor(14);
    io.SendLine("You have " + std::to_string(s.user.netmail_credits) +
                " netmail credit(s) available.");
    io.RestoreDefaultColor();
    io.SendLine();
  }
  io.SendLine("   From: " + m.from);
  m.to = msgbase::ProperName(AskField(s, "     To: ", 35));
  if (m.to.empty()) return;
  m.subject = AskField(s, "Subject: ", 40);
  if (m.subject.empty()) return;
  m.date = CurrentDate(s);
  io.SendLine("   Date: " + m.date);
  const bool is_private = AskPrivate(s);
  if (netmail) {
    if (NoCredits(s)) return;
    io.SendLine();
    const int net = AskAddressPart(s, "net number of node",
                                   "net number of where you wish to send the message. For more ");
    if (net == 0) return;
    const int node = AskAddressPart(s, "node number",
                                    "node number of where you wish to send the message. For more ");
    if (node == 0) return;
    m.dest_net = static_cast<int16_t>(net);
    m.dest_node = static_cast<int16_t>(node);
  }
  io.SendLine();
  SetCommonFields(s, &m, is_private);
  WriteNew(s, Flow::kNew, &m, nullptr, "   Entered message in ");
  AddPostMinutes(s, watch.Minutes(), false);
}

void ReplyToMessage(Session& s, int n) {
  SessionIo& io = s.io();
  Stopwatch watch(s);
  const MessageHeader original = ReadVisible(s, n);
  io.ClearScreen();
  if (original.IsDeleted()) {
    io.SendLine("Message has been deleted.");
    return;
  }
  if (RefuseIfAreaFull(s)) return;
  MessageHeader m;
  m.from = AskFrom(s);
  m.to = original.from.substr(0, msgbase::kMaxNameLength);
  m.subject = ReplySubject(original.subject);
  m.date = CurrentDate(s);
  io.SendLine("   From: " + m.from);
  io.SendLine("     To: " + Harmless(m.to));
  io.SendLine("Subject: " + Harmless(m.subject));
  io.SendLine("   Date: " + m.date);
  const bool is_private = AskPrivate(s);
  if (s.area.kind == kAreaKindNet) {
    if (NoCredits(s)) return;
    m.dest_net = original.orig_net;
    m.dest_node = original.orig_node;
    // A reply goes back to the zone it came from; the zone is named when it
    // is not ours.
    const msgbase::FtnAddress own = BoardAddress(s);
    msgbase::FtnAddress to = msgbase::NetmailDestination(m, &original, own);
    if (to.zone == own.zone) to.zone = 0;
    io.SendLine("Sending this reply to " + msgbase::FormatFtnAddress(to));
  }
  SetCommonFields(s, &m, is_private);
  m.reply_to = static_cast<int16_t>(n);
  if (AskUpperLine(s, "Quote original message ? ", 4).starts_with("Y")) QuoteAll(&m, original);
  const int stored = WriteNew(s, Flow::kReply, &m, &original, "   Entered reply in ");
  if (stored != 0) {
    Status st = Base(s).LinkReply(AreaTag(s), AreaDir(s), stored, n);
    if (!st.ok()) s.Log("   Reply not linked: " + st.ToString());
  }
  AddPostMinutes(s, watch.Minutes(), true);
}

void CommentToSysop(Session& s) {
  SessionIo& io = s.io();
  if (!AskUpperLine(s, "Enter a private message to the sysop (Y/N) ? ").starts_with("Y")) return;
  const AreaEntry* comment_area = s.control.FindArea(s.config().comment_area);
  if (comment_area == nullptr) {
    io.SendLine("Sorry, comments to the sysop cannot be taken now.");
    s.Log("   COMMENTAREA names no area");
    return;
  }
  Stopwatch watch(s);
  const int home = s.area_number;
  SelectArea(s, comment_area->number);
  s.area_name = "Comments";
  io.ClearScreen();
  MessageHeader m;
  m.from = msgbase::ProperName(s.user.name);
  m.to = msgbase::ProperName(s.config().comment_name);
  io.SendLine("   From: " + m.from);
  io.SendLine("     To: " + m.to);
  const std::string subject = AskField(s, "Subject: ", 40);
  m.subject = "(C) " + subject;
  m.date = CurrentDate(s);
  io.SendLine("   Date: " + m.date);
  io.SendLine();
  SetCommonFields(s, &m, true);
  WriteNew(s, Flow::kComment, &m, nullptr, "   Entered comment in ");
  if (!SelectArea(s, home)) s.area_name = comment_area->name;
  AddPostMinutes(s, watch.Minutes(), false);
}

int ComposeInArea(Session& s, const MessageDraft& draft) {
  SessionIo& io = s.io();
  const AreaEntry* area = s.control.FindArea(draft.area);
  if (area == nullptr) return 0;
  Stopwatch watch(s);
  const int home = s.area_number;
  SelectArea(s, area->number);
  io.ClearScreen();
  MessageHeader m;
  m.from = AskFrom(s);
  m.to = draft.to;
  m.subject = draft.subject;
  m.date = CurrentDate(s);
  SetCommonFields(s, &m, false);
  SetLines(&m, draft.lines);
  io.SendLine(draft.intro);
  const int number =
      WriteNew(s, Flow::kNew, &m, nullptr, "   Entered message in ", /*start_editing=*/false);
  if (!SelectArea(s, home)) s.area_name = area->name;
  AddPostMinutes(s, watch.Minutes(), false);
  return number;
}

void EditMessage(Session& s, int n) {
  SessionIo& io = s.io();
  Stopwatch watch(s);
  MessageHeader m = ReadVisible(s, n);
  if (!MayEdit(s, m)) return;
  if (WasCutOnReading(s, m)) {
    io.SendLine("This message is too long to be edited here.");
    return;
  }
  io.ClearScreen();
  // The control lines are no text to edit: they are held apart and go back
  // as they were.
  std::vector<std::string> text = LinesOf(m);
  const msgbase::HeldControlLines held = msgbase::TakeControlLines(&text);
  SetLines(&m, text);
  const auto save = [&] {
    io.SendLine("Saving message....");
    SetLines(&m, msgbase::WithControlLines(held, LinesOf(m)));
    HardLineEnds(&m);
    // Another node may have linked a reply meanwhile: keep the stored link.
    MessageHeader now;
    if (!Base(s).ReadMessageHeader(AreaTag(s), AreaDir(s), n, &now).ok() || now.IsDeleted()) {
      // Saving would bring back a message another node deleted meanwhile.
      io.SendLine("The message was deleted meanwhile; not saved.");
      s.Log("   Edit not saved: message " + std::to_string(n) + " was deleted");
      return;
    }
    m.next_reply = now.next_reply;
    Status st = Base(s).WriteMessage(AreaTag(s), AreaDir(s), n, m);
    if (!st.ok()) {
      io.SendLine("The message could not be saved.");
      s.Log("   Message not saved: " + st.ToString());
    }
  };
  const int limit = TextLimit(s, s.area, Flow::kEdit, static_cast<int>(held.size()));
  if (WriteOrSaveAtTimeUp(s, m, [&] { return EditMenu(s, Flow::kEdit, &m, n, limit, nullptr); },
                          save)) {
    save();
  } else {
    io.SendLine("Message aborted.");
  }
  AddPostMinutes(s, watch.Minutes(), true);
}

void CarbonCopy(Session& s, int n) {
  SessionIo& io = s.io();
  const MessageHeader original = ReadVisible(s, n);
  if (original.IsDeleted()) return;
  const std::string answer = AskUpperLine(s, "Carbon copy to <user-name> or \"Abort\" ? ", 2);
  if (answer == "ABORT") {
    io.SetColor(12);
    io.SendLine("Aborted.");
    io.RestoreDefaultColor();
    return;
  }
  io.SetColor(9);
  // Several names may be given, separated by commas; each gets its own copy.
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= answer.size()) {
    size_t comma = answer.find(',', pos);
    if (comma == std::string::npos) comma = answer.size();
    std::string name = answer.substr(pos, comma - pos);
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) names.push_back(name);
    pos = comma + 1;
  }
  if (names.empty()) {
    io.RestoreDefaultColor();
    return;
  }
  for (const std::string& name : names) {
    if (!UserExists(s, name)) {
      io.SendLine("Unknown user: " + msgbase::ProperName(name));
      continue;
    }
    const MessageHeader again = ReadVisible(s, n);
    if (again.IsDeleted()) {
      io.SendLine("Error: original message not found!");
      break;
    }
    MessageHeader copy = again;
    HardLineEnds(&copy);  // lines read back carry no line ends
    GiveOwnMsgid(s, &copy);
    copy.to = msgbase::ProperName(name).substr(0, msgbase::kMaxNameLength);
    copy.attribute &= static_cast<uint16_t>(~(msgbase::attr::kReceived | msgbase::attr::kSent));
    copy.reply_to = 0;
    copy.next_reply = 0;
    const int stored = StoreNew(s, copy);
    if (stored != 0)
      io.SendLine("Copy stored as message " + std::to_string(stored) + " to " + copy.to);
  }
  io.RestoreDefaultColor();
}

}  // namespace kite::host
