// vxutil's command line: the option search and the help text (the verbs are in
// util/verb.h).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kite::util {

// The option search: every argument is upper-cased and compared with `option`
// (upper case). Absent: nullopt. Present: the following argument upper-cased,
// or "" when there is none or it contains "/". The last occurrence counts.
std::optional<std::string> FindOption(const std::vector<std::string>& args,
                                      std::string_view option);

// Decimal after leading blanks; a value that is not wholly a number is 0.
long OptionNumber(std::string_view value);

// The help text, every line ended by "\n".
void PrintHelp(std::ostream& out);

}  // namespace kite::util
