// /LIST, /SCAN and /DUMP: reports on the message base with no caller on line.
#include <algorithm>
#include <string>
#include <vector>

#include "host/core/report_output.h"
#include "host/core/session.h"
#include "msgbase/message_base.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

// Besides naming the criteria, these words end a free-text value. "SUBJECT Letter to Bob"
// therefore gives the subject LETTER and a TO filter of BOB.
constexpr std::string_view kKeywords[] = {"AREA",  "TO",  "FROM", "SUBJECT", "LASTREAD",
                                          "START", "END", "INTO", "PRIVATE"};

// The match is exact against upper-case words, so callers convert their text first.
bool IsKeyword(std::string_view upper) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), upper) != std::end(kKeywords);
}

// An empty string means that criterion was not given and filters nothing. The area needs its own
// flag because 0 could also come from typed text. ScanOrDump later limits the start and end to
// what the message base holds.
struct Criteria {
  bool has_area = false;
  int area = 0;
  std::string to, from, subject, lastread_user, into;
  long start = 1;
  long end = 32000;
  bool include_private = false;
};

// Walks the words after the switch, which sits at index 1. A repeated keyword overwrites the
// earlier value, and a word that is no keyword where one is expected is skipped without a message.
Criteria ParseCriteria(const std::vector<std::string>& args) {
  Criteria c;
  for (size_t i = 2; i < args.size();) {
    const std::string key = msgbase::UpperCase(args[i]);
    ++i;
    if (!IsKeyword(key)) continue;
    if (key == "PRIVATE") {
      c.include_private = true;
      continue;
    }
    std::string value;
    // These four take exactly one word, even if it is itself a keyword. It is not upper-cased, so
    // an INTO file name stays as typed.
    if (key == "AREA" || key == "START" || key == "END" || key == "INTO") {
      if (i < args.size()) value = args[i++];
    } else {
      // Names and subjects may hold several words: "TO john smith FROM SYSOP" collects until FROM
      // and becomes JOHN SMITH. Upper case here lets the later filters ignore case by converting
      // just the header field.
      while (i < args.size() && !IsKeyword(msgbase::UpperCase(args[i]))) {
        if (!value.empty()) value += ' ';
        value += args[i++];
      }
      value = msgbase::UpperCase(value);
    }
    if (key == "AREA") {
      c.has_area = true;
      c.area = static_cast<int>(TextToNumber(value));
    } else if (key == "TO") {
      c.to = value;
    } else if (key == "FROM") {
      c.from = value;
    } else if (key == "SUBJECT") {
      c.subject = value;
    } else if (key == "LASTREAD") {
      c.lastread_user = value;
    } else if (key == "START") {
      c.start = TextToNumber(value);
    } else if (key == "END") {
      c.end = TextToNumber(value);
    } else {
      c.into = value;
    }
  }
  return c;
}

// Lines a dump leaves out: control lines, the echomail trail, tear lines and
// the area line. A line merely mentioning "AREA" is text and stays.
bool HiddenFromDump(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // The control byte hides the line wherever it stands, not just at the start.
  if (line.find('\x01') != std::string_view::npos) return true;
  if (line.rfind("SEEN-BY:", 0) == 0 || line.rfind("PATH:", 0) == 0 ||
      line.rfind("AREA:", 0) == 0) {
    return true;
  }
  // The second test accepts the dashes after one leading character of any kind. A position limit
  // of 1 lets rfind match there without searching the rest of the line.
  return line.rfind("---", 0) == 0 || line.rfind("---", 1) == 1;
}

// The base object is created knowing just the file system, so the format and folder must be set
// before the first read. Either the session flag or the configuration can select the vxms format.
void SetUpBase(Session& s, const AreaEntry& area, msgbase::MessageBase* base) {
  base->SetAreaFormat(
      msgbase::BoardAreaFormat(s.vxms || s.config().vxms, area.kind == kAreaKindNet));
  base->SetMessageBasePath(s.config().msg_path);
}

// The return value is the batch job's exit code: 0 when the list was finished, 1 for any refusal
// or failure.
int EchoList(Session& s, const std::vector<std::string>& args) {
  SessionIo& io = s.io();
  if (args.size() < 3 || args[2].empty()) {
    io.SendLine("Invalid number of parameters!");
    return 1;
  }
  ReportOutput out;
  if (Status st = out.Open(s, args[2]); !st.ok()) {
    io.SendLine(st.message());
    return 1;
  }
  for (const AreaEntry& a : s.control.areas) {
    std::string tag = msgbase::UpperCase(a.base_name);
    // GENERAL has 7 letters and gets 11 dots. A tag of 18 or more is left whole, which moves its
    // description to the right.
    if (tag.size() < 18) tag += std::string(18 - tag.size(), '.');
    out.Line(tag + " " + a.description);
  }
  if (Status st = out.Finish(); !st.ok()) {
    io.SendLine("Echo list not written: " + st.ToString());
    return 1;
  }
  return 0;
}

// The area, the LASTREAD user and the highest message number are settled before the output is
// opened, so a request refused on those grounds never reaches the report target. Criteria and
// errors go through the session, table rows through the report output.
int ScanOrDump(Session& s, const std::vector<std::string>& args, bool dump) {
  SessionIo& io = s.io();
  Criteria c = ParseCriteria(args);
  io.ClearScreen();
  if (!c.has_area) {
    io.SendLine("No area specified, aborting.");
    return 1;
  }
  const AreaEntry* area = s.control.FindArea(c.area);
  if (area == nullptr) {
    io.SendLine("Area not found, aborting.");
    return 1;
  }
  if (!c.lastread_user.empty()) {
    long found = 0;
    auto count = s.users->Count();
    if (!count.ok()) {
      io.SendLine("User file: " + count.status().ToString());
      return 1;
    }
    for (uint32_t n = 1; n < *count; ++n) {
      auto u = s.users->Read(n);
      if (!u.ok()) {
        io.SendLine("User record " + std::to_string(n) + ": " + u.status().ToString());
        return 1;
      }
      // The area check guards the index into last_read. The loop does not stop at a match, so if
      // two records share a name the later one decides.
      if (msgbase::UpperCase(u->name) == c.lastread_user && c.area >= 1 &&
          c.area <= msgbase::kMaxLastreadArea) {
        found = u->last_read[static_cast<size_t>(c.area)];
      }
    }
    // Zero stands for an unknown user, an area outside the last-read range and a stored value of
    // zero alike; all three end here.
    if (found == 0) {
      io.SendLine("Cannot find lastread of specified user, aborting.");
      return 1;
    }
    // A stored 30012 gives 12. The result replaces any START given, and the scan includes that
    // message itself.
    if (found >= 30000) found -= 30000;
    c.start = found;
  }
  msgbase::MessageBase base(s.fs());
  SetUpBase(s, *area, &base);
  const std::string dir = area->Folder();
  auto highest = base.HighestMessage(area->base_name, dir);
  if (!highest.ok()) {
    io.SendLine("Area " + std::to_string(c.area) + ": " + highest.status().ToString());
    return 1;
  }
  // In an area whose highest message is 3, the default end of 32000 becomes 3. With a highest
  // number of 0 the loop below has nothing to visit and just the headings come out.
  c.end = std::min<long>(c.end, *highest);
  c.start = std::min<long>(c.start, *highest);

  auto value = [](const std::string& v) { return v.empty() ? std::string("***") : v; };
  io.SendLine("Scan criteria");
  io.SendLine();
  io.SendLine();
  io.SendLine("Area..........." + std::to_string(c.area) + " (" + area->path + ")");
  io.SendLine("To-user........" + value(c.to));
  io.SendLine("From-user......" + value(c.from));
  io.SendLine("Subject........" + value(c.subject));
  io.SendLine("Start msg num.." + std::to_string(c.start));
  io.SendLine("End msg num...." + std::to_string(c.end));
  io.SendLine();
  io.SendLine();
  ReportOutput out;
  if (Status st = out.Open(s, c.into); !st.ok()) {
    io.SendLine(st.message());
    return 1;
  }
  if (out.to_console()) {
    io.SendLine("output to screen");
  } else if (out.to_printer()) {
    io.SendLine("output to printer");
  } else {
    io.SendLine("output to file: " + c.into);
  }
  io.SendLine();
  out.Line("Num  From                   To                   Subject");
  out.Line("---- ---------------------- -------------------- ----------------------------");
  long held_back = 0;
  // START 0, a negative START or a last-read value of exactly 30000 would otherwise ask for
  // message 0 or lower.
  for (long n = std::max<long>(c.start, 1); n <= c.end; ++n) {
    msgbase::MessageHeader h;
    // A scan prints header fields alone, so the message text is read just for a dump.
    Status st = dump ? base.ReadMessage(area->base_name, dir, static_cast<int32_t>(n), &h)
                     : base.ReadMessageHeader(area->base_name, dir, static_cast<int32_t>(n), &h);
    if (!st.ok()) {
      io.SendLine("Message " + std::to_string(n) + ": " + st.ToString());
      return 1;
    }
    if (h.IsDeleted()) continue;
    // This is a substring match: JOHN finds "John Smith".
    if (!c.to.empty() && msgbase::UpperCase(h.to).find(c.to) == std::string::npos) continue;
    if (!c.from.empty() && msgbase::UpperCase(h.from).find(c.from) == std::string::npos) continue;
    if (!c.subject.empty() && msgbase::UpperCase(h.subject).find(c.subject) == std::string::npos) {
      continue;
    }
    // Checked after the other filters, so the count covers just the messages that would have been
    // reported had PRIVATE been given.
    if ((h.attribute & msgbase::attr::kPrivate) != 0 && !c.include_private) {
      ++held_back;
      continue;
    }
    if (!dump) {
      // The sender is cut to 20 characters inside a field of 22, which keeps at least two blanks
      // before the next column's separator and lines up with the ruler above.
      out.Line(msgbase::RightAligned(std::to_string(n), 4) + " " +
               msgbase::Fit(msgbase::Cut(h.from, 20), 22) + " " + msgbase::Fit(h.to, 20) + " " +
               msgbase::Cut(h.subject, 30));
      continue;
    }
    out.Line();
    out.Line();
    out.Line();
    out.Line(" Number: " + std::to_string(n));
    out.Line("   Date: " + h.date);
    out.Line("   From: " + h.from);
    out.Line("     To: " + h.to);
    out.Line("Subject: " + h.subject);
    out.Line();
    for (int i = 0; i < h.line_count; ++i) {
      std::string line = h.lines[static_cast<size_t>(i)];
      if (HiddenFromDump(line)) continue;
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      out.Line(line);
    }
    out.PageBreak();
  }
  // Success is not reported until Finish has accepted the output; a failure here still gives exit
  // code 1.
  if (Status st = out.Finish(); !st.ok()) {
    io.SendLine("Report not written: " + st.ToString());
    return 1;
  }
  // Sent through the session, so the note does not end up in a report file.
  if (held_back > 0) {
    io.SendLine(std::to_string(held_back) +
                " private message(s) held back (add PRIVATE to include them).");
  }
  return 0;
}

}  // namespace

void RegisterBatchReports(HostRegistry& r) {
  r.BatchSwitch("/LIST", EchoList);
  r.BatchSwitch("/SCAN", [](Session& s, const std::vector<std::string>& a) {
    return ScanOrDump(s, a, false);
  });
  r.BatchSwitch("/DUMP", [](Session& s, const std::vector<std::string>& a) {
    return ScanOrDump(s, a, true);
  });
}

}  // namespace kite::host
