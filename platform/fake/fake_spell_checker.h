// A spelling engine that knows exactly the words it is given.
#pragma once

#include <set>
#include <string>

#include "platform/spell_checker.h"

namespace kite::platform {

class FakeSpellChecker : public SpellChecker {
 public:
  // The words must be in lower case: Check() folds the word it looks up, not this set.
  explicit FakeSpellChecker(std::set<std::string> known) : known_(std::move(known)) {}
  bool Judges(std::string_view word) override {
    for (char c : word) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    // An empty word passes the loop above, so it is refused here.
    return !word.empty();
  }
  bool Check(std::string_view word) override {
    std::string w(word);
    for (char& c : w) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    // A word that is not judged counts as correct: `abc1` passes whatever the set holds.
    return !Judges(word) || known_.count(w) > 0;
  }
  std::vector<std::string> Suggest(std::string_view) override { return {}; }

 private:
  std::set<std::string> known_;
};

}  // namespace kite::platform
