/*
 * Checks English words with Hunspell. Open settles on the first base path that has both dictionary
 * files and returns a checker that has loaded nothing yet. Check and Suggest first ask Judges
 * whether the word is one for the dictionary, and only then go to Engine, which loads it once and
 * keeps it.
 */
#include "platform/linux/hunspell_spell_checker.h"

#include <hunspell/hunspell.hxx>

#include <cstdlib>
#include <filesystem>

namespace kite::platform {
namespace {

// Message text is in the PC code page; the English dictionaries are plain
// ASCII words, so only letters and the apostrophe are handed over.
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
}

bool Loadable(const std::string& base) {
  return std::filesystem::exists(base + ".aff") && std::filesystem::exists(base + ".dic");
}

}  // namespace

std::unique_ptr<HunspellSpellChecker> HunspellSpellChecker::Open(const std::string& base) {
  std::vector<std::string> candidates;
  // A path given by the caller is the sole candidate; the defaults do not stand in for it when its
  // files are missing.
  if (!base.empty()) {
    candidates.push_back(base);
  } else {
    if (const char* env = std::getenv("KITE_DICTIONARY"); env && *env) candidates.push_back(env);
    for (const char* d : kDefaultDictionaries) candidates.push_back(d);
  }
  for (const std::string& c : candidates) {
    if (!Loadable(c)) continue;
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<HunspellSpellChecker>(new HunspellSpellChecker(c));
  }
  return nullptr;
}

HunspellSpellChecker::HunspellSpellChecker(std::string base) : base_(std::move(base)) {}
// Defined here because deleting engine_ needs the complete Hunspell type, which the header only
// declares.
HunspellSpellChecker::~HunspellSpellChecker() = default;

Hunspell& HunspellSpellChecker::Engine() {
  if (!engine_) {
    engine_ = std::make_unique<Hunspell>((base_ + ".aff").c_str(), (base_ + ".dic").c_str());
  }
  return *engine_;
}

bool HunspellSpellChecker::Judges(std::string_view word) {
  if (word.empty()) return false;
  // Apostrophes alone make no word: "don't" is judged, "''" is not.
  bool letter = false;
  for (char c : word) {
    if (!IsWordChar(c)) return false;
    if (c != '\'') letter = true;
  }
  return letter;
}

bool HunspellSpellChecker::Check(std::string_view word) {
  // A word that is not judged passes as correct, so numbers and codes are not reported as
  // misspelled.
  if (!Judges(word)) return true;
  return Engine().spell(std::string(word));
}

std::vector<std::string> HunspellSpellChecker::Suggest(std::string_view word) {
  if (!Judges(word)) return {};
  return Engine().suggest(std::string(word));
}

}  // namespace kite::platform
