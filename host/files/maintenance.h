// The sysop's catalog maintenance commands and the /FILECHECK batch job.
#pragma once

#include <string>
#include <vector>

#include "host/core/session.h"

namespace kite::host {

// Commands 101, 103, 104, 105, 111, 119, 120, 124, 125, 127, 130, 131, 133, 135.
void RunMaintenanceCommand(Session& s, int number);

// kite3 <node> /FILECHECK <path> [/P]: the files of <path> that the catalog
// does not know, on the console (and the printer with /P). Exit code 0, or 1
// when the path cannot be read.
int FileCheck(Session& s, const std::vector<std::string>& args);

}  // namespace kite::host
