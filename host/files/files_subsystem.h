// The file areas: the catalog and its listings, transfers through the
// sysop's protocol batch files, archive tools, the sysop's catalog upkeep and
// the CD-ROM lists.
#pragma once

#include "host/core/registry.h"

namespace kite::host {

// Commands 101..136 (the quick index is made sure of before each) and
// 175..179, the catalog opened with the board's files, the FileSender
// service and the /FILECHECK batch job.
void RegisterFiles(HostRegistry& r);

}  // namespace kite::host
