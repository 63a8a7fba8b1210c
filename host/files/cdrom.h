// Files on a CD-ROM, offered through the lists that come with the disc rather
// than the catalog: CDROM.DIR (a display file of the disc's directories),
// CDROM1.DIR .. CDROM4.DIR (one file a line) and CDFILES.LST (file name to
// directory), all in the folder of the CDROMPATH setting.
#pragma once

#include "host/core/session.h"

namespace kite::host {

// Commands 175 .. 189 (180 .. 189 do nothing).
void RunCdromCommand(Session& s, int number);

}  // namespace kite::host
