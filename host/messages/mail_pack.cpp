// The mail scan of the current area and the caller's mail file: messages
// packed into PACK<node>.KT3 to be taken away and read off line.
#include <string>
#include <vector>

#include "host/core/services/external_runner.h"
#include "host/core/services/file_sender.h"
#include "host/messages/mail_commands.h"
#include "host/messages/message_util.h"
#include "msgbase/util/dates.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::MessageHeader;

enum class Mode { kFrom, kTo, kPublic, kAll, kQuit };

// Filled in by AskSelection and tested by Selected. A message must fit the mode and, when subjects
// is not empty, also contain at least one of its strings.
struct Selection {
  Mode mode = Mode::kAll;
  std::vector<std::string> subjects;  // upper case
};

// Named by node, so node 1 has PACK1.KT3. Being tied to the node and not to the caller, it can
// hold another user's mail until TakeOverMailFile has checked the owner.
std::string MailFile(const Session& s) { return "PACK" + std::to_string(s.node) + ".KT3"; }
std::string ArchivedMailFile(const Session& s) {
  return "ARCPACK" + std::to_string(s.node) + ".KT3";
}

// The mode prompt; false when the caller quits. Only single letters are
// answers: "PF" would pass a test of "is it in PFTAQS" and match no mode.
bool AskSelection(Session& s, const std::string& prompt, Selection* sel) {
  // S fills the subject list and comes back to the same prompt, so S followed by T gives a mode
  // and a list together. A new S starts the list over.
  SessionIo& io = s.io();
  while (true) {
    const std::string a = AskUpperLine(s, prompt);
    if (a.size() != 1 || std::string_view("PFTAQS").find(a[0]) == std::string_view::npos) {
      io.SendLine("Please answer with F,T,P,A,Q.");
      continue;
    }
    switch (a[0]) {
      case 'F':
        sel->mode = Mode::kFrom;
        return true;
      case 'T':
        sel->mode = Mode::kTo;
        return true;
      case 'P':
        sel->mode = Mode::kPublic;
        return true;
      case 'A':
        sel->mode = Mode::kAll;
        return true;
      case 'Q':
        return false;
      default:
        break;
    }
    io.SendLine();
    io.SetColor(2);
    io.SendLine("  You may enter up to ten strings to search for. Any message whose");
    io.SendLine("subject does not contain that string will not be listed. Enter the");
    io.SendLine("strings to search for below. Type a blank line to end.");
    sel->subjects.clear();
    for (int n = 1; n <= 10; ++n) {
      io.SetColor(9);
      io.SendText("Subject #" + std::to_string(n) + ": ");
      const std::string text = msgbase::UpperCase(WithoutControls(io.InputField(60, false)));
      // A blank must not be stored: an empty string is found in every subject and would turn the
      // filter off.
      if (text.empty()) break;
      sel->subjects.push_back(text);
    }
    io.RestoreDefaultColor();
  }
}

// Tests the mode, then the right to see a private message, then the subjects. MailScan and
// PackArea share it, so both follow the same rule.
bool Selected(const Session& s, const Selection& sel, const MessageHeader& m) {
  const bool priv = (m.attribute & msgbase::attr::kPrivate) != 0;
  bool ok = true;
  switch (sel.mode) {
    case Mode::kFrom:
      ok = msgbase::UpperCase(m.from) == msgbase::UpperCase(s.user.name);
      break;
    case Mode::kTo:
      ok = msgbase::UpperCase(m.to) == msgbase::UpperCase(s.user.name);
      break;
    case Mode::kPublic:
      ok = !priv;
      break;
    case Mode::kAll:
      ok = !priv || NamesCaller(s, m.from) || NamesCaller(s, m.to);
      break;
    case Mode::kQuit:
      ok = false;
      break;
  }
  if (!ok) return false;
  // Private messages the caller may not see are never listed, in any mode.
  if (priv && !IsSysop(s) && !NamesCaller(s, m.from) && !NamesCaller(s, m.to)) return false;
  if (sel.subjects.empty()) return true;
  const std::string subject = msgbase::UpperCase(m.subject);
  for (const auto& want : sel.subjects) {
    if (subject.find(want) != std::string::npos) return true;
  }
  return false;
}

// The range is inclusive and lies within 1..high, which the callers' loops rely on. If high is 0
// no pair can pass, as start must be at least 1.
bool AskRange(Session& s, int* start, int* end) {
  const int high = HighestInArea(s);
  *start = static_cast<int>(TypedNumber(
      AskUpperLine(s, "Enter starting message number [1.." + std::to_string(high) + "] ? ")));
  *end = static_cast<int>(
      TypedNumber(AskUpperLine(s, "Enter ending message number [" + std::to_string(*start) + ".." +
                                  std::to_string(high) + "] ? ")));
  if (*start <= 0 || *end < *start || *end > high) {
    s.io().SendLine("Invalid message numbers!");
    return false;
  }
  return true;
}

// The sender and the addressee are cut to 20 and padded to columns 28 and 49.
std::string ListLine(int n, const MessageHeader& m) {
  // The widths 4, 22 and 20, each followed by a blank, match the dashes in Heading; change them
  // together.
  return msgbase::RightAligned(std::to_string(n), 4) + " " +
         msgbase::LeftAligned(Harmless(msgbase::Cut(m.from, 20)), 22) + " " +
         msgbase::LeftAligned(Harmless(msgbase::Cut(m.to, 20)), 20) + " " +
         Harmless(msgbase::Cut(m.subject, 30));
}

void Heading(Session& s) {
  s.io().SetColor(s.config().scan_bar_color);
  s.io().SendLine("Num  From                   To                   Subject");
  s.io().SendLine("---- ---------------------- -------------------- ----------------------------");
  s.io().SetColor(s.config().scan_line_color);
}

// Lines a mail file leaves out: control lines, the echomail trail, tear lines.
bool PackedLine(std::string_view line) {
  if (line.find('\x01') != std::string_view::npos) return false;
  if (line.find("SEEN-BY:") != std::string_view::npos ||
      line.find("PATH:") != std::string_view::npos) {
    return false;
  }
  // The first test looks at column 0 and the second at column 1, so "--- tear" and " --- tear" are
  // both dropped while "  ---" stays. The position given to rfind keeps dashes further along the
  // line from counting.
  return line.rfind("---", 0) != 0 && line.rfind("---", 1) != 1;
}

// Creates the file if it is missing and writes at its present end, so areas packed one after the
// other collect in one file.
Status AppendText(platform::FileSystem& fs, const std::string& name, std::string_view text) {
  auto f = fs.Open(name, platform::Access::kReadWrite, platform::Create::kOpenOrCreate);
  if (!f.ok()) return f.status();
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR((*f)->Size(&size));
  return (*f)->WriteAt(size, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::string MessageBlock(int n, const MessageHeader& m) {
  std::string b = "\r\n\r\n";
  b += " Number: " + std::to_string(n) + "\r\n";
  b += "   Date: " + m.date + "\r\n";
  b += "   From: " + m.from + "\r\n";
  b += "     To: " + m.to + "\r\n";
  b += "Subject: " + m.subject + "\r\n\r\n";
  for (int i = 0; i < m.line_count; ++i) {
    // Worked on as a copy: its own line ends are stripped first, so each kept line gets exactly
    // one CR LF however it was stored.
    std::string line = m.lines[static_cast<size_t>(i)];
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (PackedLine(line)) b += line + "\r\n";
  }
  return b;
}

}  // namespace

void MailScan(Session& s) {
  SessionIo& io = s.io();
  Selection sel;
  if (!AskSelection(
          s, "Scan [" + s.area_name + "] From you, To you, Public, All, Subj-Set, Quit ? ", &sel)) {
    return;
  }
  const bool mark = AskUpperLine(s, "Mark scanned messages for later retrieval (Y/N) ? ") == "Y";
  int start = 0, end = 0;
  if (!AskRange(s, &start, &end)) return;
  io.ClearScreen();
  Heading(s);
  // The list has its own prompt every 22 lines, so the session's page pause is off meanwhile.
  // Stopping with S and running to the end both reach the line that puts the old setting back.
  const bool pause_was = io.page_pause();
  io.SetPagePause(false);
  bool paging = true;
  int lines = 0;
  for (int n = start; n <= end; ++n) {
    MessageHeader m;
    if (!Base(s).ReadMessageHeader(AreaTag(s), AreaDir(s), n, &m).ok() || m.IsDeleted()) continue;
    if (!Selected(s, sel, m)) continue;
    io.SendLine(ListLine(n, m));
    if (mark) AddMarked(s, s.area_number, n);
    // Counts only listed messages: the prompt comes after the 22nd, the 44th and so on. After N
    // the count no longer runs.
    bool ask = paging && ++lines % 22 == 0;
    // A key already typed is taken without waiting, and a stop key only brings up the prompt. This
    // works after N too, so a nonstop list can still be halted.
    if (io.KeyAvailable()) {
      const uint8_t k = io.WaitKey();
      ask = ask || k == 'S' || k == 's' || k == 'X' || k == 'x' || k == 3 || k == 11 || k == 24;
    }
    if (ask) {
      io.SetColor(11);
      io.SendText("[C]ontinue,[S]top,[N]onstop ? ");
      const uint8_t k = io.WaitKey();
      // The prompt is 30 characters long: step back over it, blank it and step back again, so the
      // next list line starts where the prompt did.
      io.SendText(std::string(30, '\b') + std::string(30, ' ') + std::string(30, '\b'));
      io.SetColor(s.config().scan_line_color);
      if (k == 'S' || k == 's') break;
      if (k == 'N' || k == 'n') paging = false;
    }
  }
  io.SetPagePause(pause_was);
  io.RestoreDefaultColor();
  io.SendLine();
}

// Unlike the scan this reads whole messages, since their text goes into the file. The blocks are
// gathered in memory and appended in one write after the loop.
void PackArea(Session& s) {
  SessionIo& io = s.io();
  Selection sel;
  if (!AskSelection(
          s, "PackArea [" + s.area_name + "] To you, From you, Public, All, Subj-Set, Quit ? ",
          &sel)) {
    return;
  }
  int start = 0, end = 0;
  if (!AskRange(s, &start, &end)) return;
  // A mail file archived before is stale now.
  (void)s.fs().Remove(ArchivedMailFile(s));
  io.ClearScreen();
  io.SendLine();
  io.SendLine("Standby, packaging mail......");
  io.SendLine();
  Heading(s);
  std::string blocks;
  for (int n = start; n <= end; ++n) {
    MessageHeader m;
    if (!Base(s).ReadMessage(AreaTag(s), AreaDir(s), n, &m).ok() || m.IsDeleted()) continue;
    if (!Selected(s, sel, m)) continue;
    io.SendLine(ListLine(n, m));
    blocks += MessageBlock(n, m);
  }
  io.RestoreDefaultColor();
  FatalIfError(AppendText(s.fs(), MailFile(s), blocks));
  io.SendLine();
}

// Sends the mail file as it is or as a fresh archive. The mail file itself stays, so it can be
// fetched again until it is erased or taken over.
void DownloadMailFile(Session& s) {
  SessionIo& io = s.io();
  if (!s.fs().Exists(MailFile(s))) {
    io.SetColor(12);
    io.SendLine("No mail present -- Please package it first!");
    io.RestoreDefaultColor();
    return;
  }
  FileSender* sender = s.Service<FileSender>();
  if (sender == nullptr) {
    io.SendLine("File transfers are not available on this board.");
    return;
  }
  std::string send = MailFile(s);
  if (AskUpperLine(s, "Do you wish to archive the file before downloading it (Y/N) ? ") == "Y") {
    ExternalRunner* runner = s.Service<ExternalRunner>();
    if (runner == nullptr) {
      io.SendLine("Archiving is not available on this board.");
      return;
    }
    io.SetColor(2);
    io.SendLine("Standby, Archiving mail.....");
    io.RestoreDefaultColor();
    // Whatever an earlier call left must never go out in this one's name.
    (void)s.fs().Remove(ArchivedMailFile(s));
    Result<int> code = runner->RunExternal(
        s, {.argv = {"/bin/sh", "KITEARC.BAT", "A", ArchivedMailFile(s), MailFile(s)},
            .what = "archiver (packed mail)"});
    // All three must hold: the runner worked, the exit code is 0 and the archive exists. Otherwise
    // the plain file is not sent in its place.
    if (!code.ok() || *code != 0 || !s.fs().Exists(ArchivedMailFile(s))) {
      io.SendLine("The mail could not be archived; nothing was sent.");
      (void)s.fs().Remove(ArchivedMailFile(s));
      return;
    }
    send = ArchivedMailFile(s);
  }
  sender->SendFileByPath(s, send);
  (void)s.fs().Remove(ArchivedMailFile(s));
}

void EraseMailFile(Session& s) {
  if (AskUpperLine(s, "Erase your PACKMAIL file (Y/N) ? ", 2) != "Y") return;
  (void)s.fs().Remove(MailFile(s));
  (void)s.fs().Remove(ArchivedMailFile(s));
}

// Settles whose mail the node's file holds: another user's file is removed along with its archive,
// the caller's own is kept with the mail in it, and a missing one gets a new header.
void TakeOverMailFile(Session& s) {
  SessionIo& io = s.io();
  const std::string name = MailFile(s);
  auto f = s.fs().Open(name, platform::Access::kRead, platform::Create::kOpenExisting);
  if (f.ok()) {
    std::string head(64, '\0');
    size_t got = 0;
    (void)(*f)->ReadAt(0, {reinterpret_cast<uint8_t*>(head.data()), head.size()}, &got);
    head.resize(got);
    f->reset();
    const std::string owner = head.substr(0, head.find_first_of("\r\n"));
    if (owner != s.user.name) {
      (void)s.fs().Remove(name);
      (void)s.fs().Remove(ArchivedMailFile(s));
    }
    io.SendLine("Last User: " + msgbase::ProperName(Harmless(owner)));
  }
  if (s.fs().Exists(name)) return;
  // The name must be the first line, written exactly as in the user record: the owner test above
  // compares it letter for letter the next time.
  std::string h = s.user.name + "\r\n\r\nPackaged User Mail\r\n------------------\r\n\r\n";
  h += "   User Name: " + s.user.name + "\r\n";
  // The date may come with trailing NULs, which would otherwise land in the middle of the text
  // file.
  std::string date = msgbase::FidoDateString(s.platform().clock->Now());
  while (!date.empty() && date.back() == '\0') date.pop_back();
  h += "        Date: " + date + "\r\n";
  h += "  BBS System: " + s.config().bbs_name + "\r\n";
  h += "       Sysop: " + s.config().sysop_name + "\r\n\r\n\r\n";
  FatalIfError(AppendText(s.fs(), name, h));
}

}  // namespace kite::host
