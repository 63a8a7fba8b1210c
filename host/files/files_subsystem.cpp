/*
 * Hooks the file area commands into the board's registry and sorts each command number from 101 to
 * 136 to the listing, archive, transfer or maintenance code, once EnsureQuickIndex has run.
 */
#include "host/files/files_subsystem.h"

#include <memory>

#include "host/core/session.h"
#include "host/files/archive.h"
#include "host/files/cdrom.h"
#include "host/files/files_common.h"
#include "host/files/listing.h"
#include "host/files/maintenance.h"
#include "host/files/transfer.h"

namespace kite::host {

namespace {

void RunFileCommand(Session& s, int number) {
  switch (number) {
    case 102: case 109: case 110: case 118: case 121: case 122: case 123:
    case 126: case 128: case 129: case 134:
      RunListingCommand(s, number);
      break;
    case 106: case 107: case 108: case 112: case 132:
      RunArchiveCommand(s, number);
      break;
    case 113: case 114: case 115: case 116: case 117:
      RunTransferCommand(s, number);
      break;
    // Numbers not named above end here, 101 and 136 among them, so a new listing command needs its
    // case both above and in RunListingCommand.
    default:
      RunMaintenanceCommand(s, number);
      break;
  }
}

}  // namespace

void RegisterFiles(HostRegistry& r) {
  r.Commands({101, 136}, &RunFileCommand, {.before = &EnsureQuickIndex, .allowed = {}});
  r.Commands({175, 179}, &RunCdromCommand);
  r.On(Event::kFilesOpened, &OpenCatalog);
  r.Provide<FileSender>(std::make_unique<ProtocolFileSender>());
  r.BatchSwitch("/FILECHECK", &FileCheck);
}

}  // namespace kite::host
