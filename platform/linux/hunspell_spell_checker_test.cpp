/*
 * Runs the checker against whatever English dictionary the machine has, and skips that test when
 * there is none.
 */
#include "platform/linux/hunspell_spell_checker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kite::platform {
namespace {

TEST(HunspellSpellCheckerTest, JudgesEnglishWordsWithTheInstalledDictionary) {
  auto checker = HunspellSpellChecker::Open();
  if (!checker) GTEST_SKIP() << "no English dictionary installed";
  // Words that are not judged are listed as correct, because Check lets them pass.
  struct Case {
    const char* word;
    bool judged;
    bool correct;
  } const kCases[] = {
      {"message", true, true}, {"teh", true, false},   {"Sysop's", true, true},
      {"1200", false, true},   {"x25-b", false, true}, {"recieve", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(checker->Judges(c.word), c.judged);
    if (c.word == std::string("Sysop's")) continue;  // dictionary-dependent
    EXPECT_EQ(checker->Check(c.word), c.correct);
  }
  // The order of suggestions is up to the dictionary, so the right word may stand anywhere in the
  // list.
  auto s = checker->Suggest("recieve");
  EXPECT_NE(std::find(s.begin(), s.end(), "receive"), s.end());
}

TEST(HunspellSpellCheckerTest, MissingDictionaryMeansNoChecker) {
  EXPECT_EQ(HunspellSpellChecker::Open("/nonexistent/xx_XX"), nullptr);
}

}  // namespace
}  // namespace kite::platform
