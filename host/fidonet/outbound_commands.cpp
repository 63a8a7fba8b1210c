/*
 * Turns command-line switches and callers' menu commands into requests, attaches and polls in the
 * outbound queue, and lists what is waiting there. Both sides parse the destination the same way,
 * announce the action and then hand it to the queue functions, whose status Queued turns into a
 * line for the user. The command-line handlers take everything from their arguments and return an
 * exit code, while the interactive ones prompt step by step and simply return when an answer is
 * empty or refused. Registration at the end ties both sets, and the batch reports, to the
 * registry.
 */
#include <string>
#include <vector>

#include "host/core/session.h"
#include "host/fidonet/fidonet.h"
#include "host/fidonet/outbound_queue.h"
#include "host/core/report_output.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::Flavour;
using msgbase::FtnAddress;

constexpr char kInvalidDestination[] = "Invalid destination string";
constexpr char kNotFoundWarning[] = "Warning:File not found on disk, request sent anyway.";
// A destination with zone and point: "32767:32767/32767.32767".
constexpr int kAddressField = 23;

// Makes trailing arguments optional: a missing one reads as an empty string instead of an index
// past the end.
std::string Arg(const std::vector<std::string>& a, size_t i) {
  return i < a.size() ? a[i] : std::string();
}

// "250/3" in our zone (as the board has always shown it), the full form else.
std::string Shown(const Session& s, const FtnAddress& a) {
  // With own zone 2, node 250/3 is shown short, while 1:100/2 keeps its zone. A point also forces
  // the full form, since the short one would hide it.
  if (a.zone == s.config().zone && a.point == 0) {
    return std::to_string(a.net) + "/" + std::to_string(a.node);
  }
  return msgbase::FormatFtnAddress(a);
}

bool ParseDestination(const Session& s, std::string_view text, FtnAddress* a) {
  // The shortest net/node text, such as "1/2", has three characters. An address without a zone
  // gets the board's own.
  return text.size() > 2 && msgbase::ParseFtnAddress(text, s.config().zone, a);
}

Flavour BatchFlavour(const std::vector<std::string>& args, size_t i) {
  const std::string m = Arg(args, i);
  // Just a single letter selects a mode; a missing or longer word means normal.
  return m.size() == 1 ? msgbase::FlavourFromLetter(m[0]) : Flavour::kNormal;
}

// The refusal of a queue operation, as one line; true when it was queued.
bool Queued(SessionIo& io, const Status& st) {
  if (st.ok()) return true;
  // A status may carry no message of its own, so its general text is shown rather than an empty
  // line.
  io.SendLine(st.message().empty() ? st.ToString() : st.message());
  return false;
}

// ---- the command line --------------------------------------------------------

int BatchRequestOrAttach(Session& s, const std::vector<std::string>& args, bool attach) {
  SessionIo& io = s.io();
  // The name is at index 2, the address at 4 and the optional mode at 5. Index 3 holds the FROM or
  // TO word, which is counted but not compared.
  if (args.size() < 5) {
    io.SendLine("Invalid number of parameters!");
    return 1;
  }
  FtnAddress to;
  if (!ParseDestination(s, args[4], &to)) {
    io.SendLine(kInvalidDestination);
    return 1;
  }
  const std::string& name = args[2];
  const Flavour flavour = BatchFlavour(args, 5);
  if (attach) {
    // Nobody is there to say yes to a file that is not on disk.
    Status check = CheckAttachPath(s, name);
    if (!check.ok()) {
      io.SendLine(check.IsNotFound() ? "File not found on disk: " + name + " (nothing queued)."
                                     : check.message());
      return 1;
    }
    // Announced after the path check, so a refused file is never reported as being sent. The queue
    // can still refuse, for instance while the mailer is in session with the node, and that
    // decides the exit code.
    io.SendLine("Sending " + name + " to " + Shown(s, to) + ".");
    return Queued(io, QueueAttach(s, name, to, flavour)) ? 0 : 1;
  }
  io.SendLine("Requesting " + name + " from " + Shown(s, to) + ".");
  return Queued(io, QueueRequest(s, name, to, flavour)) ? 0 : 1;
}

int BatchPoll(Session& s, const std::vector<std::string>& args) {
  SessionIo& io = s.io();
  if (args.size() < 3) {
    io.SendLine("Invalid number of parameters!");
    return 1;
  }
  FtnAddress to;
  if (!ParseDestination(s, args[2], &to)) {
    io.SendLine(kInvalidDestination);
    return 1;
  }
  io.SendLine("Polling " + Shown(s, to) + ".");
  // The address is at index 2 here, so the optional mode follows at 3.
  return Queued(io, QueuePoll(s, to, BatchFlavour(args, 3))) ? 0 : 1;
}

int BatchList(Session& s, const std::vector<std::string>& args, bool attaches) {
  SessionIo& io = s.io();
  ReportOutput out;
  const std::string into =
      msgbase::UpperCase(Arg(args, 2)) == "INTO" ? Arg(args, 3) : std::string();
  // INTO without a name is an error, while leaving INTO out gives an empty target, which means the
  // screen. Any other word in that place is ignored.
  if (msgbase::UpperCase(Arg(args, 2)) == "INTO" && into.empty()) {
    io.SendLine("Invalid number of parameters!");
    return 1;
  }
  if (Status st = out.Open(s, into); !st.ok()) {
    io.SendLine(st.message());
    return 1;
  }
  OutboundTables tables;
  if (Status st = ScanOutbound(s, &tables); !st.ok()) {
    io.SendLine(st.message());
    return 1;
  }
  out.Line();
  out.Line(attaches ? "Outbound file attaches" : "Outbound file requests");
  out.Line();
  out.Line("Num Node     Filename");
  out.Line("--- -------- -----------------------------------------------------");
  for (const std::string& row :
       OutboundListing(attaches ? tables.attaches : tables.requests, attaches)) {
    out.Line(row);
  }
  out.PageBreak();
  // A report that could not be completed has to end with exit code 1, even though its rows were
  // already handed over.
  if (Status st = out.Finish(); !st.ok()) {
    io.SendLine("Report not written: " + st.ToString());
    return 1;
  }
  return 0;
}

// ---- the caller's commands ------------------------------------------------------

bool AskDestination(Session& s, FtnAddress* to) {
  SessionIo& io = s.io();
  io.SendText("Destination net/node ? ");
  const std::string text = io.InputField(kAddressField, false);
  if (!ParseDestination(s, text, to)) {
    // There is no second try: false makes the calling command stop before anything is queued.
    io.SendLine(kInvalidDestination);
    return false;
  }
  return true;
}

Flavour AskMode(Session& s, const char* prompt) {
  SessionIo& io = s.io();
  io.SendText(prompt);
  const std::string m = msgbase::UpperCase(io.InputField(1, false));
  // Pressing Enter alone chooses normal; otherwise the letter is upper-cased before it is looked
  // up.
  return m.empty() ? Flavour::kNormal : msgbase::FlavourFromLetter(m[0]);
}

void Announce(Session& s, const std::string& text) {
  s.io().SetColor(2);
  s.io().SendLine(text);
  s.io().RestoreDefaultColor();
}

void InteractiveRequest(Session& s) {
  SessionIo& io = s.io();
  io.SendText("Filename ? ");
  // Twelve characters hold an 8.3 name such as NODELIST.ZIP. An attach allows 50 because it takes
  // a path.
  const std::string name = io.InputField(12, false);
  if (name.empty()) return;
  FtnAddress to;
  if (!AskDestination(s, &to)) return;
  const Flavour flavour = AskMode(s, "Mode (C/H/D/N) ? ");
  Announce(s, "Requesting " + name + " from " + Shown(s, to) + ".");
  // The result can be dropped because Queued has already shown any refusal.
  Queued(io, QueueRequest(s, name, to, flavour));
}

void InteractiveAttach(Session& s) {
  SessionIo& io = s.io();
  // Tested before any prompt, so other callers learn nothing about which files exist.
  if (!s.is_sysop) {
    io.SendLine("Only the sysop can attach files.");
    return;
  }
  io.SendText("Filename ? ");
  const std::string name = io.InputField(50, false);
  if (name.empty()) return;
  FtnAddress to;
  if (!AskDestination(s, &to)) return;
  const Flavour flavour = AskMode(s, "Mode (H/C/D/N) ? ");
  // Three outcomes follow: a good path goes on, a missing file may go on if confirmed, and any
  // other refusal ends the command. The batch switch treats a missing file as final because it
  // cannot ask.
  Status check = CheckAttachPath(s, name);
  if (check.IsNotFound()) {
    io.SendText("File not found on disk. Queue it anyway (y/N) ? ");
    const std::string yes = msgbase::UpperCase(io.InputField(1, false));
    // Anything but Y, including Enter alone, drops the attach.
    if (yes != "Y") return;
  } else if (!check.ok()) {
    io.SendLine(check.message());
    return;
  }
  Announce(s, "Sending " + name + " to " + Shown(s, to) + ".");
  // The order matters: QueueAttach runs first, and the warning follows just when a missing file
  // was really queued.
  if (Queued(io, QueueAttach(s, name, to, flavour)) && check.IsNotFound()) {
    io.ConsoleLine(kNotFoundWarning);
  }
}

void InteractivePoll(Session& s) {
  FtnAddress to;
  if (!AskDestination(s, &to)) return;
  const Flavour flavour = AskMode(s, "Mode (C/H/D/N) ? ");
  Announce(s, "Polling " + Shown(s, to) + ".");
  Queued(s.io(), QueuePoll(s, to, flavour));
}

void CallerList(Session& s, bool attaches) {
  SessionIo& io = s.io();
  OutboundTables tables;
  // Scanning before the screen is cleared means a failure shows its message alone, without an
  // empty table above it.
  if (Status st = ScanOutbound(s, &tables); !st.ok()) {
    io.SendLine(st.message());
    return;
  }
  io.ClearScreen();
  io.SetColor(14);
  io.SendLine(attaches ? "Outbound file attaches" : "Outbound file requests");
  io.SendLine();
  io.SetColor(2);
  io.SendLine("Num Node     Filename");
  io.SendLine("--- -------- -----------------------------------------------------");
  io.SetColor(15);
  for (const std::string& row :
       OutboundListing(attaches ? tables.attaches : tables.requests, attaches)) {
    io.SendLine(row);
  }
  io.RestoreDefaultColor();
}

}  // namespace

// Declared by hand because the definition in batch_reports.cpp has no header entry. The signature
// and namespace must stay the same in both places, or the program will not link.
void RegisterBatchReports(HostRegistry& r);

// The registry expects one handler shape per kind, so small lambdas fix the flag that separates
// request from attach and let each pair share one function.
void RegisterFidonet(HostRegistry& r) {
  r.Subsystem("fidonet");
  r.Command(190, InteractiveRequest, {.help = "request a file from another FidoNet system"});
  r.Command(191, InteractiveAttach, {.help = "send a file to another FidoNet system (sysop)"});
  r.Command(192, [](Session& s) { CallerList(s, false); },
            {.help = "list the outbound file requests"});
  r.Command(193, [](Session& s) { CallerList(s, true); },
            {.help = "list the outbound file attaches"});
  r.Command(194, InteractivePoll, {.help = "poll another FidoNet system"});
  r.BatchSwitch("/GET", [](Session& s, const std::vector<std::string>& a) {
    return BatchRequestOrAttach(s, a, false);
  });
  r.BatchSwitch("/SEND", [](Session& s, const std::vector<std::string>& a) {
    return BatchRequestOrAttach(s, a, true);
  });
  r.BatchSwitch("/POLL", BatchPoll);
  r.BatchSwitch("/REQLIST", [](Session& s, const std::vector<std::string>& a) {
    return BatchList(s, a, false);
  });
  r.BatchSwitch("/ATTACHLIST", [](Session& s, const std::vector<std::string>& a) {
    return BatchList(s, a, true);
  });
  RegisterBatchReports(r);
}

}  // namespace kite::host
