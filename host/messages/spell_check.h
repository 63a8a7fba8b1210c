// The spelling check of the edit menus: shows a message again with every word
// the spelling engine does not know marked. A built-in table of 499 common
// English words answers most words without asking the engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/session_io.h"
#include "msgbase/text/message_header.h"
#include "platform/spell_checker.h"

namespace kite::host {

class Session;

inline constexpr size_t kCommonWordCount = 499;
inline constexpr size_t kCommonWordBuckets = 212;
inline constexpr std::string_view kSpellCheckTitle = "Spell-checking message, standy-by.";

// The built-in list, lower case, in table-filling order.
const std::array<std::string_view, kCommonWordCount>& CommonWordList();

// The bucket of a word: a 16-bit value rotated left by 3 and the character
// code exclusive-or'ed into its low byte for each character, modulo 212.
int CommonWordBucket(std::string_view word);

// The common-word table: 212 buckets, each a chain of words, newest first.
class CommonWords {
 public:
  // Filled from CommonWordList().
  CommonWords();
  // `word` is compared in lower case.
  bool Contains(std::string_view word) const;
  const std::vector<std::string_view>& Bucket(int n) const { return buckets_[n]; }

 private:
  std::array<std::vector<std::string_view>, kCommonWordBuckets> buckets_;
};

// The 42 characters that end a word: punctuation, digits and the space.
bool IsSpellSeparator(char c);

// Whether `word` counts as correctly spelled: empty and one-character words
// are; common words are (without asking `checker`); otherwise the checker
// decides for the words it judges, and the rest are correct.
bool WordIsCorrect(const CommonWords& common, platform::SpellChecker& checker,
                   std::string_view word);

// Shows lines 1..line_count of `message` (unchanged) after a cleared screen
// and kSpellCheckTitle in colour 2, text in colour 15, unknown words in
// colour 12 and, when `plain_ascii` (graphics mode none or ASCII), upper-cased.
void SpellCheck(SessionIo& io, const CommonWords& common, platform::SpellChecker& checker,
                bool plain_ascii, const msgbase::MessageHeader& message);

// The board's link to the spelling engine (Platform::spell, null when no
// dictionary is installed).
//
// SpellCheckerStart: at start-up; builds the common-word table and marks the
// check as offered when an engine is present. Returns whether it is.
// SpellCheckerStop: at exit; frees the table and withdraws the offer.
// SpellCheckOffered: whether the edit menus show "Z-Spellcheck" (starts the
// link on first use when start-up did not).
bool SpellCheckerStart(Session& session);
void SpellCheckerStop(Session& session);
bool SpellCheckOffered(Session& session);

// The edit-menu key Z for the session's caller. Does nothing when the check
// is not offered.
void SpellCheck(Session& session, const msgbase::MessageHeader& message);

}  // namespace kite::host
