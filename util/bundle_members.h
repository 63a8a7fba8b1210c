// The member names of an ARC or ZIP bundle, so that a new packet never takes
// the name of one already inside it (the archiver would replace that one).
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kite::util {

// Upper-cased member names of the archive's bytes; as many as can be read
// (nothing for a damaged or unknown archive).
std::set<std::string> BundleMemberNames(std::string_view archive);

}  // namespace kite::util
