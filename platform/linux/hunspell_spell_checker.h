// The spelling engine over libhunspell with an installed dictionary.
#pragma once

#include <memory>
#include <string>

#include "platform/spell_checker.h"

class Hunspell;

namespace kite::platform {

// The dictionaries tried when no path is given, in order.
inline constexpr const char* kDefaultDictionaries[] = {
    "/usr/share/hunspell/en_US", "/usr/share/hunspell/en_GB", "/usr/share/myspell/en_US"};

class HunspellSpellChecker : public SpellChecker {
 public:
  // `base` is a dictionary path without extension (`.aff` and `.dic` are
  // added); empty tries kDefaultDictionaries and the KITE_DICTIONARY
  // environment setting first. Null when no dictionary is installed: the
  // board then offers no spelling check. The dictionary itself is loaded at
  // the first word checked, so a node that never checks spelling does not pay
  // for it at start-up (tens of milliseconds and megabytes per node).
  static std::unique_ptr<HunspellSpellChecker> Open(const std::string& base = "");
  ~HunspellSpellChecker() override;

  bool Judges(std::string_view word) override;
  bool Check(std::string_view word) override;
  std::vector<std::string> Suggest(std::string_view word) override;

 private:
  explicit HunspellSpellChecker(std::string base);
  Hunspell& Engine();
  std::string base_;
  std::unique_ptr<Hunspell> engine_;
};

}  // namespace kite::platform
