/*
 * Turns the contents of a node record into text fit for another caller's screen. Printable
 * replaces the bytes a terminal could act on, ShownName puts capitals on the cleaned name, and
 * ActivityText finds the words for an activity code. A few codes are answered from the record or
 * the configured menu names before the table is searched, and a code that matches nothing gives
 * "Unknown". No state is kept between calls.
 */
#include "host/nodes/node_text.h"

#include <utility>

#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

// Both ends belong to the range, and a single code has `first` equal to `last`. The search takes
// the first row that fits, so a new row must not overlap one with another text. Codes may be left
// out: 50 and 135 have no row and show as "Unknown".
struct ActivityRange {
  int first;
  int last;
  const char* text;
};

// Codes 12, 254 and 501..600 are built from the record and the menu names.
constexpr ActivityRange kActivities[] = {
    {0, 0, "logging on"},
    {1, 1, "logging off"},
    {2, 2, "reading a help file"},
    {3, 3, "toggling his expert"},
    {4, 4, "paging the sysop"},
    {5, 5, "reading bulletins"},
    {6, 6, "viewing his profile"},
    {7, 7, "listing users"},
    {8, 8, "changing his graphics preference"},
    {9, 9, "editing personal information"},
    {10, 10, "listing conferences"},
    {11, 11, "changing to a different conference"},
    {13, 13, "viewing the welcome file"},
    {14, 14, "viewing the newuser file"},
    {15, 15, "editing preferences"},
    {16, 16, "viewing his access"},
    {17, 17, "in the user editor"},
    {18, 18, "displaying memory status"},
    {19, 19, "displaying the kite-3 version information"},
    {20, 20, "autovalidating himself"},
    {21, 21, "listing unvalidated users"},
    {22, 22, "manually validating users"},
    {23, 23, "listing locked out users"},
    {24, 24, "validating a user"},
    {25, 25, "unvalidating a user"},
    {26, 26, "changing his password"},
    {27, 27, "listing top uploaders"},
    {28, 28, "listing top downloaders"},
    {29, 29, "listing top callers"},
    {30, 30, "listing top posters"},
    {31, 31, "listing top door users"},
    {32, 32, "displaying his rankings"},
    {33, 33, "viewing age statistics"},
    {34, 34, "viewing sex statistics"},
    {35, 35, "getting his extra time"},
    {36, 37, "maintaining conferences"},
    {38, 47, "displaying statistics"},
    {48, 48, "viewing his info"},
    {49, 49, "changing his alias"},
    {51, 51, "checking message areas"},
    {52, 52, "reading messages"},
    {53, 53, "swiching message areas"},
    {54, 54, "entering a message"},
    {55, 55, "scanning message areas"},
    {56, 56, "editing ignores"},
    {57, 57, "entering a comment to the sysop"},
    {58, 58, "packing mail"},
    {59, 59, "reading automessages"},
    {60, 60, "renumbering directories"},
    {61, 61, "downloading packed mail"},
    {62, 62, "erasing packed mail"},
    {63, 63, "doctering a message"},
    {64, 64, "copying a message"},
    {65, 65, "listing new messages"},
    {66, 66, "editing readlocks"},
    {101, 101, "sysop file maint function"},
    {102, 102, "listing directories"},
    {103, 105, "sysop file maint function"},
    {106, 106, "viewing the contents of an arc file"},
    {107, 107, "testing an arc file"},
    {108, 108, "reading an arc file member"},
    {109, 109, "seeing who uploaded a file"},
    {110, 110, "obtaining information on a file"},
    {111, 112, "sysop file maint function"},
    {113, 113, "downloading a file"},
    {114, 114, "uploading a file"},
    {115, 115, "setting his protocol type"},
    {116, 116, "listing protocols"},
    {117, 117, "sysop file maint function"},
    {118, 118, "listing new files"},
    {119, 120, "sysop file maint function"},
    {121, 121, "finding a file"},
    {122, 123, "listing directories"},
    {124, 125, "sysop file maint function"},
    {126, 126, "reading a file"},
    {127, 127, "sysop file maint function"},
    {128, 128, "performing a file text search"},
    {129, 129, "viewing new files"},
    {130, 134, "sysop file maint function"},
    {151, 151, "seeing who's on other nodes"},
    {152, 152, "in multiuser chat"},
    {153, 153, "viewing message area stats"},
    {154, 154, "viewing door stats"},
    {155, 155, "viewing files system stats"},
    {156, 156, "listing topics"},
    {157, 157, "commenting on a current-events topic"},
    {158, 158, "listing voting booth topics"},
    {159, 159, "viewing votes"},
    {160, 161, "voting"},
    {162, 162, "testing areas"},
};

}  // namespace

// Replaces byte for byte in a copy, so the result is as long as the input and column counts made
// from it hold. A UTF-8 character of two bytes therefore shows as two dots.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // `char` may be signed; the cast makes 0x9B count as 155 on every platform instead of -101 on
    // some.
    const auto b = static_cast<unsigned char>(c);
    // 127 becomes a dot too. Replacing the ESC alone is enough to break a sequence:
    // "Space\x1b[2JGame" turns into "Space.[2JGame", and the rest is ordinary text.
    if (b < 32 || b > 126) c = '.';
  }
  return out;
}

// Cleaned first, so ProperName works on printable text only: "JOHN\x07 SMITH" becomes "JOHN.
// SMITH" and then "John. Smith".
std::string ShownName(std::string_view name) { return msgbase::ProperName(Printable(name)); }

std::string ActivityText(const msgbase::NodeRecord& record, const msgbase::HostConfig& config) {
  const int code = record.activity;
  if (code == 12) return "In Door: " + Printable(record.door_name);
  // For this code `door_name` holds the whole text to show, not the name of a door, so nothing is
  // put in front of it.
  if (code == 254) return Printable(record.door_name);
  if (code >= 501 && code <= 600) {
    // 501 gives menu 1 and 600 gives menu 100, so the index is at least 1 and only its upper end
    // needs a check.
    const int menu = code - 500;
    // The code comes out of a record and may name a menu this configuration does not have. Such an
    // index must not be used on `menu_names`; an empty name takes its place.
    const std::string name =
        menu < static_cast<int>(config.menu_names.size()) ? config.menu_names[menu] : std::string();
    return "at the " + Printable(name) + " menu";
  }
  // A plain search from the top: 104 falls into 103..105, while 100 lies between the rows for 66
  // and 101 and runs through to the end.
  for (const ActivityRange& a : kActivities) {
    if (code >= a.first && code <= a.last) return a.text;
  }
  return "Unknown";
}

}  // namespace kite::host
