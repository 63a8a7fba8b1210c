// DOS file-name wildcards, matched letter-case-blind.
#pragma once

#include <string_view>

namespace kite::platform {

// True when `name` matches `pattern`: `*` stands for any run of characters, `?`
// for one character (or for none where the name's part before the dot, or the
// whole name, has already ended, as DOS has it: `FILE?.TXT` matches FILE.TXT).
// A pattern ending in `.*` also matches names without a dot, so `*.*` matches
// every name. Letter case (A-Z against a-z) is ignored.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// True when the pattern holds `*` or `?`.
bool HasWildcard(std::string_view pattern);

// ASCII-only comparison without regard to letter case.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace kite::platform
