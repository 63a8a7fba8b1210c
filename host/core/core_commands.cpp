// Core's own commands: conferences, welcome and new-user screens, the access
// report, the memory report, the version screen, the conference membership
// editors and the expert-mode menu.
#include <cctype>
#include <cstdio>
#include <string>

#include "host/core/menu.h"
#include "host/core/startup.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {


// A high enough level opens any conference; a lower one needs the member byte that the editors
// below set. Conferences numbered above kMaxMemberConference have no such byte, so the range test
// must come before the array is read.
bool MayJoin(const Session& s, const ConferenceEntry& c) {
  if (s.user.access_level >= c.access.level) return true;
  return c.number <= msgbase::kMaxMemberConference && s.user.conference_member[c.number] != 0;
}

void ListConferences(Session& s) {
  SessionIo& io = s.io();
  const std::string heading =
      "Num Name       Description                              Sigop              ";
  io.SetColor(14);
  io.SendLine(heading);
  io.SendLine(std::string(heading.size(), '-'));
  io.RestoreDefaultColor();
  for (const auto& c : s.control.conferences) {
    if (!MayJoin(s, c)) continue;
    char num[8];
    std::snprintf(num, sizeof num, "%03d", c.number);
    // The widths must match the heading: 3 + 1 + 10 + 1 + 40 + 1 puts the sigop after 56
    // characters.
    io.SendLine(std::string(num) + " " + msgbase::Fit(c.name, 10) + " " + msgbase::Fit(c.description, 40) + " " +
                c.sigop);
  }
}

// Asks again after a listing, an unknown number or a refusal; an empty answer or Q leaves the
// session in its old conference.
void JoinConference(Session& s) {
  SessionIo& io = s.io();
  while (true) {
    io.SendText("Enter conference number, [L] to list, or [Q] to quit : ");
    const std::string answer = msgbase::UpperCase(io.InputText());
    if (answer.empty() || answer[0] == 'Q') return;
    if (answer[0] == 'L') {
      ListConferences(s);
      continue;
    }
    const long n = TextToNumber(answer);
    const ConferenceEntry* c = s.control.FindConference(static_cast<int>(n));
    if (c == nullptr) {
      io.SendLine("Sorry, I cannot find that conference!");
      continue;
    }
    if (!MayJoin(s, *c)) {
      io.SendLine("Sorry, You don't have access to that conference!");
      continue;
    }
    // Copies the entry into the session and selects its first area, or area 1 if it has none. It
    // must come first, since the two counts below and the log line read the new conference.
    SelectConference(s, c->number);
    // Goes through the command table instead of calling WelcomeScreen, so the command's allowed
    // check, before hook and activity marks apply as they do from a menu.
    if (s.conference.welcome_count != 0) DispatchCommand(s, 13);
    if (s.conference.bulletin_count != 0) DispatchCommand(s, 5);
    s.Log("   changed to conference #" + std::to_string(s.conference.number));
    return;
  }
}

void WelcomeScreen(Session& s) {
  ShowTextFileVariant(s, s.conference.welcome_file, s.conference.welcome_count);
  s.io().SendText("Press any key");
  s.io().WaitKey();
  s.io().SendLine();
  s.Log("   displayed welcome file");
}

void NewUserScreen(Session& s) {
  ShowTextFile(s, s.config().new_user_file);
  s.Log("   displayed newuser file");
}

void AccessReport(Session& s) {
  SessionIo& io = s.io();
  auto line = [&](const char* label, const std::string& value) {
    io.SendText(label);
    io.SetColor(15);
    io.SendLine(value);
    io.RestoreDefaultColor();
  };
  line("             Access level: ", std::to_string(s.user.access_level));
  line("       Access Description: ", s.access.name);
  line("               Time limit: ", std::to_string(s.access.time_limit));
  // The ratios are whole percentages, as CheckPostRatio works them out: 5 posts in 20 logons give
  // 25.
  line("   Post ratio requirement: ", std::to_string(s.access.post_ratio));
  line(" Upload ratio requirement: ", std::to_string(s.access.upload_ratio));
  line("          Netmail credits: ", std::to_string(s.user.netmail_credits));
}

void MemoryReport(Session& s) {
  SessionIo& io = s.io();
  const ControlFile& c = s.control;
  auto line = [&](const char* name, size_t rows, size_t row_size) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%-28s %5zu entries %8zu bytes", name, rows, rows * row_size);
    io.SendLine(buf);
  };
  io.SendLine("Memory used by the configuration tables:");
  line("Menu definition table", c.menus.size(), sizeof(MenuEntry));
  line("Message area table", c.areas.size(), sizeof(AreaEntry));
  line("Conference table", c.conferences.size(), sizeof(ConferenceEntry));
  line("Door table", c.doors.size(), sizeof(DoorEntry));
  line("Access level table", c.access.size(), sizeof(AccessEntry));
  line("Directory table", c.dirs.size(), sizeof(DirEntry));
  line("Protocol table", c.protocols.size(), sizeof(ProtocolEntry));
  line("File area table", c.file_areas.size(), sizeof(FileAreaEntry));
  line("Computer type table", c.computers.size(), sizeof(ComputerEntry));
  line("Topic table", c.topics.size(), sizeof(TopicEntry));
  line("Vote table", c.votes.size(), sizeof(VoteEntry));
}

void VersionScreen(Session& s) {
  SessionIo& io = s.io();
  io.SendLine();
  io.SetColor(15);
  io.SendLine("Kite-3 bbs Version 2.4\xE1");
  io.RestoreDefaultColor();
  io.SendLine("A multi-node bulletin board with FidoNet echomail and netmail.");
  io.SendLine();
}

// Sets conference n's member byte of every user named `name` (letter case
// ignored). False when nobody has the name.
bool SetMembership(Session& s, int n, const std::string& name, uint8_t value) {
  const uint32_t count = ValueOrFatal(s.users->Count());
  bool found = false;
  // Record 0 is the placeholder, not a user. The loop goes on after a hit, since several records
  // can carry one name.
  for (uint32_t i = 1; i < count; ++i) {
    UserRecord u = ValueOrFatal(s.users->Read(i));
    // Only the record's name is converted here, so the caller must pass `name` already in upper
    // case.
    if (msgbase::UpperCase(u.name) != name) continue;
    found = true;
    u.conference_member[n] = value;
    FatalIfError(s.users->Write(u, i));
    // The session writes its own record back at exit: keep it in step.
    if (s.logged_on && i == s.user_number) s.user.conference_member[n] = value;
  }
  return found;
}

// Both callers make sure n is 1 to kMaxMemberConference, since it indexes the member array here
// and in SetMembership.
void MembershipEditor(Session& s, int n) {
  SessionIo& io = s.io();
  while (true) {
    io.SendText("ConEdit #" + std::to_string(n) + ": Add, Delete, List, Quit ? ");
    const std::string answer = msgbase::UpperCase(io.InputText());
    if (answer == "Q" || answer == "QUIT") return;
    if (answer == "A" || answer == "ADD" || answer == "D" || answer == "DELETE") {
      const bool add = answer[0] == 'A';
      io.SendText(add ? "Name to add: " : "Name to delete: ");
      const std::string name = msgbase::UpperCase(io.InputField(30, true));
      // False means only that the name is unknown: adding a member again or deleting a non-member
      // gives no message.
      if (!SetMembership(s, n, name, add ? 1 : 0)) {
        io.SetColor(12);
        io.SendLine("That user cannot be found!");
        io.RestoreDefaultColor();
      }
    } else if (answer == "L" || answer == "LIST") {
      const uint32_t count = ValueOrFatal(s.users->Count());
      io.SetColor(15);
      bool any = false;
      for (uint32_t i = 1; i < count; ++i) {
        const UserRecord u = ValueOrFatal(s.users->Read(i));
        // Locked-out users, with level 0, are left off the list although their member byte stays
        // set.
        if (u.conference_member[n] == 1 && u.access_level != 0) {
          io.SendLine(u.name);
          any = true;
        }
      }
      if (!any) io.SendLine("None found");
      io.RestoreDefaultColor();
    } else if (!msgbase::Trim(answer).empty()) {
      io.SendLine("Please answer A, D, L or Q.");
    }
  }
}

// Works on any conference in range. Who may run it from a menu is decided by the menu entry's
// access, which MenuLoop tests before dispatching.
void SysopMembershipEditor(Session& s) {
  s.io().SendText("Edit conference number? ");
  const int n = s.io().InputInteger();
  if (n < 1 || n > msgbase::kMaxMemberConference) {
    s.io().SendLine("Invalid conference number!");
    return;
  }
  MembershipEditor(s, n);
}

void SigopMembershipEditor(Session& s) {
  const int n = s.conference.number;
  if (n < 1 || n > msgbase::kMaxMemberConference) return;
  // The right comes from the name in the conference entry, not from a level, and covers the
  // current conference only.
  if (msgbase::UpperCase(s.user.name) != msgbase::UpperCase(s.conference.sigop)) {
    s.io().SetColor(12);
    s.io().SendLine("Sorry, but you are not the sigop of this area!");
    s.io().RestoreDefaultColor();
    return;
  }
  MembershipEditor(s, n);
}

void ExpertMenu(Session& s) {
  // MenuLoop already draws the menu before the prompt for other callers, so without this test they
  // would see it twice.
  if (s.user.expert()) ShowMenu(s);
}

}  // namespace

void RegisterCoreCommands(HostRegistry& registry) {
  registry.Subsystem("core");
  CommandTable& table = registry.commands;
  RegisterMenuCommands(registry);
  RegisterBoardLogonSequence(registry);
  RegisterUserMaintenanceSwitch(registry);
  // Menu entries carry these numbers in their command field, and JoinConference dispatches 13
  // itself, so a changed number must be changed there too.
  table.Register(10, ListConferences);
  table.Register(11, JoinConference);
  table.Register(13, WelcomeScreen);
  table.Register(14, NewUserScreen);
  table.Register(16, AccessReport);
  table.Register(18, MemoryReport);
  table.Register(19, VersionScreen);
  table.Register(36, SysopMembershipEditor);
  table.Register(37, SigopMembershipEditor);
  table.Register(195, ExpertMenu);
}

}  // namespace kite::host
