// EXPORT, MAKEPACKET and KILLOLDARCMAIL: new echomail out to the links of each
// area, through export lists, packets, bundles, file-attach messages and flow
// files the mailer reads.
#pragma once

#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "msgbase/config/areas_bbs.h"
#include "msgbase/vx/vx_base.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "util/packet.h"

namespace kite::util {

struct ExportContext {
  platform::Platform& p;
  const msgbase::AreasBbs& cfg;
  msgbase::VxBase& vx;
  std::ostream& out;
  bool terminal = false;  // progress lines overwritten with CR only on a terminal
};

// Scans every area above its high-water mark, appends each message to the export
// list "NNNNnnnn.EXP" of every link that has not seen it, adds the links and this
// system to SEEN-BY and this system to PATH. The mark moves to the highest number
// read at the start of the area's scan, so mail written meanwhile waits for the
// next run.
Status ExportScan(ExportContext& c);

// Turns every export list into a packet for its system, moves the packet into the
// system's bundle (ARC unless -ARCHIVER ZIP), writes the file-attach message for a
// new bundle and names the bundle in the system's flow file "NNNNnnnn.FLO".
Status MakePacket(ExportContext& c);

// Deletes outgoing bundles that no netmail subject and no flow file names.
Status KillOldArcmail(ExportContext& c);

// The header of a packet from this system to `dest` made at `t`: zones when
// -NODE names ours, the link's -PASSWORD, product code 5.
PacketHeader NewPacketHeader(const msgbase::AreasBbs& cfg, const msgbase::FtnAddress& dest,
                             const platform::DateTime& t);

// Packets and bundles are made in a work folder of the outbound,
// "VXUTIL.WRK", and moved into place only when whole and synced, so that a run
// killed at any moment leaves the mailer nothing half made. The mailer does not
// look into the folder.
std::string WorkDirectory(const msgbase::AreasBbs& cfg);
// Creates the work folder, emptied of what a killed run left there. Only under
// the run lock: nobody else makes packets meanwhile.
Status CleanWorkDirectory(ExportContext& c);

// A packet name (from the time) that no file of -OUTPACKETPATH has and none of
// `avoid` (upper-cased bare names) is.
Result<std::string> FreePacketName(ExportContext& c, const std::set<std::string>& avoid = {});

struct WorkPacket {
  std::string name;       // the bare name it will have
  std::string work_path;  // where it is written meanwhile
  std::unique_ptr<platform::File> file;
};
// Opens `name` in the work folder, empty.
Result<WorkPacket> CreateWorkPacket(ExportContext& c, const std::string& name);
// Syncs and closes it.
Status CloseWorkPacket(WorkPacket& w);
// Closes it and moves it into -OUTPACKETPATH; the path it has there.
Result<std::string> PublishPacket(ExportContext& c, WorkPacket& w);

// The BinkleyTerm-style flow file binkd reads for `dest`: "NNNNnnnn.?LO" in the
// zone's outbound directory (FlowDirectoryFor), for a point
// "NNNNnnnn.PNT\0000pppp.?LO"; `flavour` is 'F' (normal), 'C' (crash) or 'H'
// (hold).
std::string FlowFilePath(platform::FileSystem& fs, const msgbase::AreasBbs& cfg,
                         const msgbase::FtnAddress& dest, char flavour);
// The mailer's busy flag of `dest`, "NNNNnnnn.BSY" beside its flow files:
// while it is there binkd is in session with the node, and none of the node's
// flow files is appended to.
std::string BusyFlagPath(platform::FileSystem& fs, const msgbase::AreasBbs& cfg,
                         const msgbase::FtnAddress& dest);
// The bare names (upper case) every flow file of the links', the uplink's and
// `more` zones names, points' flow files included.
Status NamesInFlowFiles(ExportContext& c, std::set<std::string>* named,
                        const std::set<uint16_t>& more_zones = {});
// The bare name a subject or flow line names, upper case: up to and including
// the last ":", "\" or "/" is dropped.
std::string BareName(std::string_view s);
// A journal's state is its first byte, changed by one synced write.
Status MarkJournal(platform::FileSystem& fs, const std::string& path, char mark);
// Removes `path`; one already gone is no error.
Status RemoveIfThere(platform::FileSystem& fs, const std::string& path);

// Names `file` in that flow file, after `prefix` ('^': binkd deletes it once
// sent; '#': truncates it; 0: leaves it), unless a line already names it.
Status AddToFlowFile(ExportContext& c, const msgbase::FtnAddress& dest, char flavour,
                     const std::string& file, char prefix = '^');

}  // namespace kite::util
