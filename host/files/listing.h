// Listing and searching the catalog for callers.
#pragma once

#include <string>

#include "host/core/session.h"

namespace kite::host {

// The paged listing of one area (0: every area the caller may enter, never
// 255) with the files dated on or after `date` (empty: all).
void ListFileArea(Session& s, int area, const std::string& date);
// Command 122: the FILEAREATABLE rows the caller may enter.
void ListFileAreas(Session& s);
// Command 123: the access level's file-area list file, or the table when the
// file is named but missing.
void ShowFileAreaListFile(Session& s);
// Commands 102, 109, 110, 118, 121, 122, 123, 126, 128, 129, 134.
void RunListingCommand(Session& s, int number);

}  // namespace kite::host
