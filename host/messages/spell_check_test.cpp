/*
 * Checks the spelling display from its parts up to the session link: the word list and its hash,
 * the separators, the exact bytes sent to a caller, and the start and stop of the link. Most
 * display tests use a fake engine with a small dictionary, and AskedChecker also records which
 * words reach it. One test uses the installed dictionary and is skipped where there is none.
 */
#include "host/messages/spell_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/core/session.h"
#include "host/messages/editor_test_caller.h"
#include "platform/fake/fake_spell_checker.h"
#include "platform/linux/hunspell_spell_checker.h"

namespace kite::host {
namespace {

using msgbase::MessageHeader;

// Remembers every word the engine was asked about.
class AskedChecker : public platform::FakeSpellChecker {
 public:
  using FakeSpellChecker::FakeSpellChecker;
  // Records the word before passing it on, so `asked` holds exactly the words that neither their
  // length, the common-word table nor Judges settled beforehand.
  bool Check(std::string_view word) override {
    asked.emplace_back(word);
    return FakeSpellChecker::Check(word);
  }
  std::vector<std::string> asked;
};

MessageHeader Message(std::vector<std::string> lines) {
  MessageHeader m;
  for (size_t i = 0; i < lines.size(); ++i) m.lines[i] = lines[i];
  m.line_count = static_cast<int16_t>(lines.size());
  return m;
}

TEST(CommonWordsTest, TheListAndItsTable) {
  const auto& list = CommonWordList();
  EXPECT_EQ(list.front(), "the");
  EXPECT_EQ(list[140], "etc.");
  EXPECT_EQ(list.back(), "provide");
  // A set drops duplicates, so equal sizes prove that the words are all different.
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), kCommonWordCount);

  CommonWords table;
  size_t stored = 0;
  for (int b = 0; b < static_cast<int>(kCommonWordBuckets); ++b) {
    for (std::string_view w : table.Bucket(b)) {
      EXPECT_EQ(CommonWordBucket(w), b) << w;
      ++stored;
    }
  }
  EXPECT_EQ(stored, kCommonWordCount);
  for (std::string_view w : list) EXPECT_TRUE(table.Contains(w)) << w;
  // Chains hold the newest word first.
  EXPECT_EQ(table.Bucket(CommonWordBucket("the")),
            (std::vector<std::string_view>{"common", "doing", "why", "many", "they", "the"}));

  struct Case {
    const char* word;
    bool known;
  };
  // Capitals are accepted, while "provides" and "th" show that a longer or shorter form of a
  // listed word does not match.
  const Case kCases[] = {{"The", true},       {"DON'T", true}, {"teh", false},
                         {"provides", false}, {"", false},     {"th", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(table.Contains(c.word), c.known);
  }
}

// For "the" the value goes 116, 968, 7717, and 7717 modulo 212 is 85. "xyzzy" is long enough to
// wrap: before its last letter the value is 0xEDEA, whose top three bits, 7, move to the bottom.
TEST(CommonWordsTest, BucketRotatesThreeBitsOverSixteen) {
  struct Case {
    const char* word;
    int bucket;
  };
  // Long words rotate bits out of the top and back in at the bottom.
  const Case kCases[] = {
      {"a", 97}, {"the", 85}, {"information", 139}, {"relationship", 79}, {"xyzzy", 54}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(CommonWordBucket(c.word), c.bucket);
  }
}

// The count over all 256 byte values and the 42 distinct characters listed below together pin the
// set exactly: none is missing and none is extra.
TEST(SpellSeparatorTest, FortyTwoCharacters) {
  int count = 0;
  for (int c = 0; c < 256; ++c) count += IsSpellSeparator(static_cast<char>(c)) ? 1 : 0;
  EXPECT_EQ(count, 42);
  for (char c : std::string("!@#$%^&*()0123456789-_=+[]{};:\"'<>,./?\\~| ")) {
    EXPECT_TRUE(IsSpellSeparator(c)) << c;
  }
  for (char c : std::string("aZ`\t")) EXPECT_FALSE(IsSpellSeparator(c)) << c;
}

class SpellCheckTest : public ::testing::Test {
 protected:
  // The output is cleared after the ANSI switch, so the result holds only what SpellCheck sends.
  // Plain marking is the opposite of `ansi`.
  std::string Show(const MessageHeader& m, bool ansi, AskedChecker& checker) {
    io_->SetAnsi(ansi);
    line_.ClearOutput();
    SpellCheck(*io_, common_, checker, !ansi, m);
    return line_.TakeOutput();
  }

  // The two references below point into this object, so it has to be declared before them.
  ScriptedCaller caller_;
  platform::ScriptedLine& line_ = caller_.line;
  std::unique_ptr<SessionIo>& io_ = caller_.io;
  CommonWords common_;
};

// The carriage return in the text must not double the line end, and the space before the line end
// is the one SpellCheck appends.
TEST_F(SpellCheckTest, MarksUnknownWordsInRedOrUpperCase) {
  const MessageHeader m = Message({"I saw teh cat.\r"});
  const std::string red = "\033[01;31m", white = "\033[01;37m";
  struct Case {
    const char* name;
    bool ansi;
    std::string want;
  };
  const Case kCases[] = {
      {"colour caller", true,
       "\033[2J\033[H\033[00;32mSpell-checking message, standy-by.\r\n\r\n" + white + "I saw " + red +
           "teh" + white + " cat. \r\n\033[00;37m\033[40m"},
      {"ASCII caller", false, "\fSpell-checking message, standy-by.\r\n\r\nI saw TEH cat. \r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AskedChecker checker({"cat", "saw"});
    EXPECT_EQ(Show(m, c.ansi, checker), c.want);
  }
}

TEST_F(SpellCheckTest, AsksTheEngineOnlyForUncommonWordsBetweenSeparators) {
  // "qq" among the words asked proves that escape sequences are removed before the cut: otherwise
  // "[" and "2" would act as separators and the word would be "Jqq". "Fido" is asked with its
  // capital kept.
  AskedChecker checker({"abc", "def", "fido"});
  const MessageHeader m =
      Message({"the abc123def x", "Fido's naïve \x1b[2Jqq", "never shown beyond line count"});
  // Three lines are stored but only two are counted, so the third must stay unseen.
  MessageHeader counted = m;
  counted.line_count = 2;
  const std::string out = Show(counted, false, checker);
  // "the" and "s" never reach the engine (common, one letter), digits split
  // words, the engine does not judge a word with a non-ASCII letter.
  EXPECT_EQ(checker.asked, (std::vector<std::string>{"abc", "def", "Fido", "qq"}));
  EXPECT_NE(out.find("the abc123def x \r\n"), std::string::npos);
  // A foreign message's escape sequence is removed; the unknown word stands out.
  EXPECT_NE(out.find("Fido's naïve QQ \r\n"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find("never"), std::string::npos);
}

TEST_F(SpellCheckTest, WithTheInstalledDictionary) {
  auto engine = platform::HunspellSpellChecker::Open();
  if (!engine) GTEST_SKIP() << "no English dictionary installed";
  io_->SetAnsi(false);
  line_.ClearOutput();
  SpellCheck(*io_, common_, *engine, true,
             Message({"Teh sysop recieved the message at 1200 baud.\r"}));
  EXPECT_NE(line_.TakeOutput().find("TEH sysop RECIEVED the message at 1200 baud. \r\n"),
            std::string::npos);
}

TEST(SpellCheckerLinkTest, OfferedOnlyWithAnEngine) {
  platform::FakeClock clock;
  platform::FakeInputWaiter waiter(&clock);
  platform::ScriptedLine line;
  platform::FakeSpellChecker engine({"cat"});
  struct Case {
    const char* name;
    platform::SpellChecker* spell;
    bool offered;
  };
  const Case kCases[] = {{"no dictionary installed", nullptr, false},
                         {"a dictionary", &engine, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::Platform p;
    p.clock = &clock;
    p.line = &line;
    p.waiter = &waiter;
    p.spell = c.spell;
    HostRegistry registry;
    Session s(p, registry);
    IoSettings settings;
    settings.port_speed = 2400;
    s.set_io(std::make_unique<SessionIo>(p, settings, &s));
    ASSERT_TRUE(s.io().OpenPort().ok());
    // Mode 1 selects upper-case marking, which is why "TEH" is looked for below.
    s.user.graphics_mode = 1;
    // Asked before any explicit start, so this exercises the start on first use; the explicit call
    // after it must give the same answer.
    EXPECT_EQ(SpellCheckOffered(s), c.offered);
    EXPECT_EQ(SpellCheckerStart(s), c.offered);

    line.ClearOutput();
    SpellCheck(s, Message({"teh cat"}));
    const std::string out = line.TakeOutput();
    EXPECT_EQ(out.find("TEH cat") != std::string::npos, c.offered) << out;

    // After a stop the offer stays withdrawn even with an engine present, and SpellCheck sends
    // nothing, not even the title.
    SpellCheckerStop(s);
    EXPECT_FALSE(SpellCheckOffered(s));
    line.ClearOutput();
    SpellCheck(s, Message({"teh cat"}));
    EXPECT_EQ(line.TakeOutput(), "");
  }
}

}  // namespace
}  // namespace kite::host
