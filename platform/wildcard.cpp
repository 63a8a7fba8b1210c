/*
 * Walks pattern and name together from the left and recurses only where there is a choice: how
 * much a `*` takes, and whether a `?` takes nothing. Fold changes a-z alone, so no locale plays a
 * part.
 */
#include "platform/wildcard.h"

namespace kite::platform {
namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool Match(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    char pc = p.front();
    if (pc == '*') {
      while (!p.empty() && p.front() == '*') p.remove_prefix(1);
      if (p.empty()) return true;
      // Includes i == n.size(), where the star takes the whole name: `*.*` on README needs this,
      // leaving `.*` against an empty name, which the dot rule below accepts.
      for (size_t i = 0; i <= n.size(); ++i) {
        if (Match(p, n.substr(i))) return true;
      }
      return false;
    }
    if (pc == '?') {
      // At the dot or the end of the name, a `?` may stand for nothing.
      if (n.empty() || n.front() == '.') {
        // For `1?.MSG` on 1.MSG the `?` is skipped here; if that fails, it may still take the dot
        // itself.
        if (Match(p.substr(1), n)) return true;
        if (n.empty()) return false;
      }
      p.remove_prefix(1);
      n.remove_prefix(1);
      continue;
    }
    if (pc == '.' && n.empty() && p.substr(1).find_first_not_of('*') == std::string_view::npos) {
      return true;  // `NAME.*` and `*.*` take a name with no extension
    }
    if (n.empty() || Fold(pc) != Fold(n.front())) return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) { return Match(pattern, name); }

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

}  // namespace kite::platform
