#include "host/app/command_reference.h"

#include <map>
#include <string>
#include <vector>

#include "host/core/startup.h"

namespace kite::host {

namespace {

// What each command number of the board's menus does, for the sysop who
// writes menus; a registration's own help line wins over this.
const std::map<int, std::string>& KnownCommands() {
  static const std::map<int, std::string> kKnown = {
      {1, "logoff"},
      {2, "menu help screen of the current menu"},
      {3, "toggle expert mode"},
      {4, "page the sysop"},
      {5, "bulletins of the current conference"},
      {6, "the caller's profile"},
      {7, "list users"},
      {8, "change graphics mode"},
      {9, "edit personal information"},
      {10, "list conferences"},
      {11, "join a conference"},
      {12, "doors"},
      {13, "welcome screen of the current conference"},
      {14, "the new-user text"},
      {15, "edit preferences"},
      {16, "show the caller's access level, time limit and ratios"},
      {17, "sysop user editor"},
      {18, "sysop memory report: the size of each in-memory table"},
      {19, "version screen"},
      {20, "call-back verification"},
      {21, "list unvalidated users"},
      {22, "walk the unvalidated users: validate, delete, skip"},
      {23, "list locked-out users"},
      {24, "validate a user by name"},
      {25, "unvalidate a user by name"},
      {26, "change password"},
      {27, "Top ten uploaders (by kilobytes)"},
      {28, "Top ten downloaders (by kilobytes)"},
      {29, "Top ten callers (by total time)"},
      {30, "Top ten posters (by number of posts)"},
      {31, "Top ten door users (by time spent in doors)"},
      {32, "Your rankings compared to total user base"},
      {33, "age profile of users"},
      {34, "male and female users"},
      {35, "the caller's time bonuses"},
      {36, "conference membership editor for the sysop"},
      {37, "conference membership editor for the conference's sigop"},
      {38, "Today's system ultization stats (minutes of usage)"},
      {39, "Today's baud rate statistics (number of calls)"},
      {40, "Today's file system statistics"},
      {41, "Total cumulative system ultization stats (minutes of usage)"},
      {42, "Total cumulative baud rate statistics (number of calls)"},
      {43, "Total cumulative file system statistics"},
      {44, "use by hour, average of the earlier days"},
      {45, "today's use by hour"},
      {46, "computer types of the users"},
      {47, "Protocol times in minutes for a file size of 64,000 bytes"},
      {49, "change the alias"},
      {51, "check for new mail"},
      {52, "read messages in the current area"},
      {53, "select a message area"},
      {54, "enter a message"},
      {55, "mail scan"},
      {56, "ignore settings"},
      {57, "private message to the sysop"},
      {58, "pack an area into a mail file"},
      {59, "show the new messages of the auto-display areas"},
      {60, "adjust lastread pointers in all areas"},
      {61, "download the caller's packed mail file"},
      {62, "erase the packed-mail file"},
      {65, "areas with unread messages"},
      {66, "search settings of the read command"},
      {67, "at logon: take over or create the caller's packed-mail file"},
      {68, "read marked messages"},
      {69, "read the messages the new-mail check marked"},
      {70, "unmark all messages"},
      {101, "add a catalog entry by hand"},
      {102, "list files by directory"},
      {103, "browse the catalog"},
      {104, "move catalog entries"},
      {105, "delete catalog entries"},
      {106, "view the members of an archive"},
      {107, "test an archive"},
      {108, "read a text member of an ARC archive"},
      {109, "list files by uploader"},
      {110, "file information"},
      {111, "resize catalog entries to the files' sizes"},
      {112, "convert files to ARC"},
      {113, "download a file"},
      {114, "upload a file"},
      {115, "choose the default protocol"},
      {116, "list the protocols"},
      {117, "protocol benchmark"},
      {118, "new files since a date"},
      {119, "report catalog entries missing on disk"},
      {120, "purge missing entries"},
      {121, "search file names"},
      {122, "list file areas"},
      {123, "the access row's file-area list file if set"},
      {124, "kill a file"},
      {125, "change a file's description"},
      {126, "type a text file from the catalog"},
      {127, "assign file areas to uploads waiting in area 99"},
      {128, "search the catalog descriptions"},
      {129, "number of new files since the last logon"},
      {130, "pack the catalog"},
      {131, "change a file's uploader"},
      {132, "convert files to ZIP"},
      {133, "age old entries"},
      {134, "rebuild the quick file index"},
      {135, "convert an FMS file list"},
      {151, "who's on the other nodes"},
      {152, "multi-user chat"},
      {153, "Average messages read per day"},
      {154, "Average door accesses per day"},
      {155, "Average file downloads per day"},
      {156, "list topics"},
      {157, "current events: topics to comment on"},
      {158, "list votes"},
      {159, "show a topic"},
      {160, "vote on a topic"},
      {161, "mandatory votes not yet answered"},
      {162, "test every message area"},
      {163, "current system status"},
      {164, "time bonus text"},
      {175, "the CD-ROM directory list"},
      {176, "list a CD-ROM directory, with search"},
      {177, "arcview on the CD-ROM"},
      {178, "arctest on the CD-ROM"},
      {179, "download a file from the CD-ROM"},
      {190, "file request"},
      {191, "file attach"},
      {192, "list outbound file requests"},
      {193, "list outbound file attaches"},
      {194, "poll a node"},
      {195, "show the current menu in expert mode"},
  };
  return kKnown;
}

std::string Cell(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string CommandReference(const HostRegistry& r) {
  std::string out =
      "# Command numbers\n\n"
      "Generated by `kite3-commands` from the board's command registry (do not edit by "
      "hand: `build/host/app/kite3-commands > docs/commands.md`). A menu row of the "
      "control file binds a key to one of these numbers (`MAINMENUTABLE`: menu, key, "
      "level and flags, audience, pause, ratio checks, number, description).\n\n"
      "| number | subsystem | what it does |\n|---|---|---|\n";
  for (const auto& [number, text] : KnownCommands()) {
    const CommandEntry* e = r.commands.Find(number);
    std::string what = e != nullptr && !e->options.help.empty() ? e->options.help : text;
    const std::string owner =
        e == nullptr ? "**not available**" : (e->owner.empty() ? "core" : e->owner);
    out += "| " + std::to_string(number) + " | " + owner + " | " + Cell(what) + " |\n";
  }
  // Ranges and numbers beyond the standard table.
  for (const CommandEntry& e : r.commands.entries()) {
    if (e.range.first == e.range.last && KnownCommands().count(e.range.first) != 0) continue;
    bool all_known = true;
    for (int n = e.range.first; n <= e.range.last && all_known; ++n) {
      all_known = KnownCommands().count(n) != 0;
    }
    if (all_known) continue;
    const std::string numbers =
        e.range.first == e.range.last
            ? std::to_string(e.range.first)
            : std::to_string(e.range.first) + "-" + std::to_string(e.range.last);
    out += "| " + numbers + " | " + (e.owner.empty() ? "core" : e.owner) + " | " +
           Cell(e.options.help.empty() ? "(no description)" : e.options.help) + " |\n";
  }
  out +=
      "\n## Batch switches\n\n`kite3 <node> <switch> ...` runs a job without a caller and ends "
      "(exit code 0 when done, 1 with a line saying why otherwise).\n\n| switch | served "
      "|\n|---|---|\n";
  for (const char* sw :
       {"/L", "/S", "/HELP", "/M", "/U", "/LIST", "/SCAN", "/DUMP", "/SIZEGRAPH", "/UTILGRAPH",
        "/SEND", "/GET", "/REQLIST", "/ATTACHLIST", "/POLL", "/CALCTOP", "/FILECHECK"}) {
    const std::string s = sw;
    const bool served = s == "/L" || s == "/S" || s == "/HELP" || r.FindBatchSwitch(s) != nullptr;
    out += "| `" + s + "` | " + (served ? "yes" : "**not available**") + " |\n";
  }
  return out;
}

}  // namespace kite::host
