// The spelling engine: judges single words. The board keeps its own table of
// common words in front of it; this only answers for the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kite::platform {

class SpellChecker {
 public:
  virtual ~SpellChecker() = default;
  // Whether the engine has an opinion on `word` at all (numbers, words with
  // digits or punctuation inside are not judged).
  virtual bool Judges(std::string_view word) = 0;
  // True when `word` is spelled correctly.
  virtual bool Check(std::string_view word) = 0;
  virtual std::vector<std::string> Suggest(std::string_view word) = 0;
};

}  // namespace kite::platform
