/*
 * Searches an argument list for an option and its value, turns such a value into a number, and
 * prints the help text. The functions keep no state, and the search never consults the help table,
 * so an option added to one is not known to the other.
 */
#include "util/command_line.h"

#include "msgbase/config/areas_bbs.h"
#include "msgbase/util/strings.h"

namespace kite::util {
namespace {

// Entries carry no newline because PrintHelp adds it; an empty string therefore prints as a blank
// line.
constexpr const char* kHelp[] = {
    "VX-Util Help",
    "",
    "",
    "VXUTIL IMPORT",
    "         /K            Kill null messages rather than import",
    "         /S            Operate in secure mode",
    "         /ND           Perform NO dupe checking",
    "         /NA           Perform NO area line checking",
    "         /NE           Perform NO EID line checking",
    "         /NK           Do not delete Packet when finished",
    "         /F <filename> Log areas with new messages to <filename>",
    "         /A [ARC_CMD]  Import ARCMAIL using ARC_CMD",
    "         /Z [ZIP_CMD]  Import ZIPMAIL using ZIP_CMD",
    "",
    "VXUTIL PACK                      <VX Area Tag>",
    "        */E            Delete blank messages",
    "        */M            Update Kite-3 user files",
    "         /D xxx        Delete messages more than xxx days old",
    "        */K            Delete private received messages",
    "        */N n m        Save first \"n\" messages; save \"m\" total messages",
    "",
    "VXUTIL KILLOLD                   <VX Area Tag>",
    "         /D xxx        Delete messages more than xxx days old",
    "",
    "",
    "VXUTIL HIMARK                    <VX Area Tag>",
    "",
    "VXUTIL SETMARK                   <VX Area Tag> <msg-num>",
    "",
    "VXUTIL IMPORTFIDO <FidoAreaPath> <VX Area Tag>",
    "         /F            Copy over the messages the area holds",
    "         /E            Export the copies (the high-water mark stays)",
    "VXUTIL BENCHMARK  <FidoAreaPath> <VX Area Tag>",
    "VXUTIL SCAN                      <VX Area Tag>",
    "VXUTIL DUMP                      <VX Area Tag>",
    "VXUTIL DELETE                    <VX Area Tag> <msg-num>",
    "VXUTIL COUNT                     <VX Area Tag>",
    "VXUTIL SHOW                      <VX Area Tag> <msg-num>",
    "VXUTIL TOSSPACKET <Packet Name>",
    "VXUTIL MAKEPACKET                <VX Area Tag> <Orig> <dest> <baud>",
    "VXUTIL LISTAREAS",
    "VXUTIL CHECKMESSAGES             <VX Area Tag>",
    "",
    "VXUTIL NETMAIL                   Send netmail through the links or the -UPLINK",
    "VXUTIL RETOSS                    [<VX Area Tag>] Store mail held in BADMAIL for a full area",
};

}  // namespace

std::optional<std::string> FindOption(const std::vector<std::string>& args,
                                      std::string_view option) {
  // Both sides are upper-cased, so "/d" on the command line matches "/D".
  std::string want = msgbase::UpperCase(option);
  std::optional<std::string> found;
  for (size_t i = 0; i < args.size(); ++i) {
    // The whole argument must match: "/D30" is not taken as "/D" with a value.
    if (msgbase::UpperCase(args[i]) != want) continue;
    // A slash anywhere in the next argument marks it as not being a value, so "/K" after "/A"
    // leaves "/A" empty, and so does "logs/new".
    if (i + 1 < args.size() && args[i + 1].find('/') == std::string::npos) {
      found = msgbase::UpperCase(args[i + 1]);
    } else {
      // Present without a value, which callers can tell from the nullopt of an absent option.
      found = std::string();
    }
  }
  // The loop runs to the end without stopping at a match, so "/D 5 /D 9" gives "9" and "/D 5 /D"
  // gives an empty string.
  return found;
}

// Shares the parser used for settings, so a change to its rules also changes how option values are
// read.
long OptionNumber(std::string_view value) { return msgbase::ParseSettingNumber(value); }

void PrintHelp(std::ostream& out) {
  for (const char* line : kHelp) out << line << '\n';
}

}  // namespace kite::util
