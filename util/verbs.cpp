/*
 * Ties each command word to the function that runs it, its usage line and a set of bits for what
 * must hold beforehand. RunVxutil looks up the first argument with FindVerb, checks the row's bits
 * for tag, number and own address, takes the run lock if asked, and only then calls the function.
 * The functions lean on this: RunKillOld, for one, takes no lock and does not check its tag. Rows
 * without kTag, such as BENCHMARK and IMPORTFIDO, leave their arguments to the function itself.
 */
#include "util/verb.h"

#include "msgbase/util/strings.h"

namespace kite::util {
namespace {

using namespace verb_needs;

// In the order they are compared. A row without a function answers that the verb
// is not available.
constexpr VerbEntry kVerbs[] = {
    {"IMPORT", &RunImport, "VXUTIL IMPORT [/K] [/S] [/ND] [/NK] [/F <filename>]",
     kRunLock | kOwnAddress},
    {"HIMARK", &RunHimark, "VXUTIL HIMARK <VX Area Tag>", kTag},
    {"SETMARK", &RunSetmark, "VXUTIL SETMARK <VX Area Tag> <msg-num>", kTag},
    {"AREASTATS", &RunAreaStats, "VXUTIL AREASTATS <VX Area Tag>", kTag},
    {"IMPORTALL", &RunImportAll, "VXUTIL IMPORTALL [/F] [/E]", kRunLock},
    {"KILLOLD", &RunKillOld, "VXUTIL KILLOLD <VX Area Tag> [/D <days>]", kTag | kRunLock},
    {"IMPORTFIDO", &RunImportFido, "VXUTIL IMPORTFIDO <FidoAreaPath> <VX Area Tag> [/F] [/E]", kRunLock},
    {"BENCHMARK", &RunBenchmark, "VXUTIL BENCHMARK <FidoAreaPath> <VX Area Tag>", kNothing},
    {"SCAN", &RunScan, "VXUTIL SCAN <VX Area Tag>", kTag},
    {"DUMP", &RunDump, "VXUTIL DUMP <VX Area Tag>", kTag},
    {"COUNT", &RunCount, "VXUTIL COUNT <VX Area Tag>", kTag},
    {"DELETE", &RunDelete, "VXUTIL DELETE <VX Area Tag> <msg-num>", kTag | kNumber | kRunLock},
    {"SHOWSEENBY", &RunShowSeenBy, "VXUTIL SHOWSEENBY <VX Area Tag> <msg-num>", kTag | kNumber | kRunLock},
    {"SHOW", &RunShow, "VXUTIL SHOW <VX Area Tag> <msg-num>", kTag | kNumber},
    {"LINKREPLIES", &RunLinkReplies, "VXUTIL LINKREPLIES <VX Area Tag>", kTag | kRunLock},
    {"KILLOLDARCMAIL", &RunKillOldArcmail, "VXUTIL KILLOLDARCMAIL", kRunLock},
    {"PACKALL", &RunPackAll, "VXUTIL PACKALL [/D <days>]", kRunLock},
    {"PACK", &RunPack, "VXUTIL PACK <VX Area Tag> [/D <days>]", kTag | kRunLock},
    {"MAKEPACKET", &RunMakePacket, "VXUTIL MAKEPACKET", kRunLock | kOwnAddress},
    {"LISTAREAS", &RunListAreas, "VXUTIL LISTAREAS", kNothing},
    {"CHECKMESSAGES", &RunCheckMessages, "VXUTIL CHECKMESSAGES <VX Area Tag>", kTag | kRunLock},
    {"EXPORT", &RunExport, "VXUTIL EXPORT", kRunLock | kOwnAddress},
    {"NETMAIL", &RunNetmail, "VXUTIL NETMAIL", kRunLock | kOwnAddress},
    {"RETOSS", &RunRetoss, "VXUTIL RETOSS [<VX Area Tag>]", kRunLock},
    {"ADDPATH", &RunAddPath, "VXUTIL ADDPATH <VX Area Tag> <msg-num> <net/node>", kTag | kNumber | kRunLock},
};

}  // namespace

// The view stays valid for the whole run, as the table is a constant with static lifetime.
std::span<const VerbEntry> VerbTable() { return kVerbs; }

// The word is upper-cased and compared whole, so pack finds PACK but never PACKALL, and names in
// the table must be in upper case to be found. The pointer leads into the table and is not to be
// freed.
const VerbEntry* FindVerb(std::string_view word) {
  std::string w = msgbase::UpperCase(word);
  for (const VerbEntry& v : kVerbs)
    if (w == v.name) return &v;
  // Null means no such verb; a verb that is known but not available comes back as a row whose
  // function is null, and the caller answers the two differently.
  return nullptr;
}

}  // namespace kite::util
