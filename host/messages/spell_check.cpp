/*
 * Shows a message again with its doubtful words marked, cutting each line into words at separators
 * and judging them one by one. A word is first looked up in a hashed table of common words and
 * goes to the spelling engine only if it is not there. The table belongs to a SpellLink kept in
 * the session: starting the link builds it, stopping frees it, and asking whether the check is
 * offered starts it on first use. The session overload of SpellCheck passes through that question
 * before it touches the table or the engine.
 */
#include "host/messages/spell_check.h"

#include <algorithm>
#include <memory>

#include "host/core/session.h"
#include "host/messages/messages.h"
#include "msgbase/util/strings.h"

namespace kite::host {
namespace {

// Entries must be in lower case, because lookups are lowered first and a capital here would never
// match. The order fixes the order within the bucket chains. Too many entries fail to compile, but
// too few would silently leave empty strings at the end, so kCommonWordCount has to change
// together with the list.
constexpr std::array<std::string_view, kCommonWordCount> kCommonWords = {
    "the",         "to",         "of",           "and",        "that",       "in",
    "is",          "you",        "it",           "for",        "have",       "on",
    "be",          "with",       "as",           "are",        "not",        "but",
    "if",          "my",         "this",         "or",         "your",       "was",
    "at",          "what",       "do",           "would",      "can",        "will",
    "we",          "me",         "about",        "one",        "all",        "from",
    "there",       "they",       "an",           "so",         "by",         "some",
    "know",        "just",       "like",         "any",        "more",       "get",
    "has",         "when",       "out",          "i'm",        "which",      "don't",
    "think",       "up",         "am",           "no",         "time",       "how",
    "who",         "only",       "other",        "been",       "use",        "than",
    "had",         "he",         "also",         "way",        "now",        "then",
    "see",         "them",       "people",       "here",       "it's",       "could",
    "good",        "their",      "very",         "well",       "should",     "does",
    "much",        "new",        "our",          "work",       "were",       "into",
    "really",      "most",       "too",          "i've",       "want",       "may",
    "make",        "did",        "even",         "using",      "find",       "first",
    "right",       "i'll",       "many",         "say",        "his",        "back",
    "go",          "since",      "because",      "problem",    "read",       "such",
    "two",         "might",      "those",        "got",        "need",       "sure",
    "still",       "us",         "same",         "something",  "help",       "where",
    "try",         "these",      "over",         "after",      "being",      "its",
    "things",      "let",        "another",      "going",      "used",       "why",
    "take",        "can't",      "etc.",         "never",      "before",     "look",
    "anyone",      "last",       "give",         "little",     "however",    "again",
    "off",         "while",      "better",       "hope",       "though",     "said",
    "long",        "own",        "name",         "few",        "both",       "thing",
    "lot",         "years",      "must",         "probably",   "around",     "question",
    "information", "seems",      "someone",      "i'd",        "call",       "person",
    "thought",     "without",    "each",         "having",     "great",      "that's",
    "real",        "run",        "number",       "available",  "him",        "through",
    "come",        "feel",       "interested",   "able",       "anything",   "least",
    "set",         "tell",       "you're",       "believe",    "made",       "course",
    "put",         "she",        "didn't",       "doesn't",    "getting",    "please",
    "different",   "point",      "fact",         "others",     "thanks",     "down",
    "part",        "best",       "doing",        "far",        "yet",        "next",
    "perhaps",     "yes",        "day",          "found",      "her",        "called",
    "line",        "always",     "agree",        "either",     "maybe",      "actually",
    "enough",      "old",        "ask",          "trying",     "questions",  "rather",
    "case",        "guess",      "idea",         "keep",       "between",    "book",
    "quite",       "system",     "love",         "days",       "looking",    "understand",
    "less",        "seem",       "type",         "problems",   "under",      "done",
    "life",        "myself",     "send",         "support",    "ever",       "else",
    "year",        "mean",       "possible",     "tried",      "change",     "several",
    "answer",      "check",      "leave",        "program",    "area",       "interesting",
    "works",       "already",    "business",     "issue",      "times",      "bit",
    "message",     "end",        "write",        "hear",       "once",       "sounds",
    "every",       "until",      "true",         "place",      "reason",     "often",
    "sorry",       "home",       "away",         "nice",       "nothing",    "market",
    "free",        "week",       "haven't",      "remember",   "start",      "seen",
    "stuff",       "isn't",      "kind",         "money",      "order",      "experience",
    "talk",        "bad",        "example",      "left",       "man",        "usually",
    "word",        "anyway",     "copy",         "wrong",      "ago",        "show",
    "makes",       "heard",      "working",      "certainly",  "mind",       "interest",
    "matter",      "reading",    "small",        "whether",    "wish",       "phone",
    "subject",     "won't",      "given",        "pretty",     "group",      "second",
    "told",        "although",   "list",         "today",      "glad",       "live",
    "means",       "women",      "world",        "fine",       "reply",      "running",
    "local",       "cannot",     "note",         "simply",     "big",        "important",
    "state",       "writing",    "current",      "talking",    "hard",       "price",
    "soon",        "later",      "says",         "sense",      "ok",         "service",
    "making",      "couple",     "form",         "together",   "whole",      "written",
    "against",     "three",      "high",         "wanted",     "during",     "large",
    "went",        "add",        "comes",        "contact",    "discussion", "instead",
    "there's",     "oh",         "power",        "sometimes",  "certain",    "full",
    "ideas",       "school",     "almost",       "buy",        "government", "job",
    "short",       "comments",   "control",      "except",     "involved",   "men",
    "night",       "public",     "folks",        "friends",    "open",       "along",
    "suggest",     "based",      "consider",     "friend",     "yourself",   "general",
    "saying",      "books",      "goes",         "major",      "difference", "especially",
    "gets",        "welcome",    "everyone",     "particular", "sort",       "appreciate",
    "came",        "close",      "situation",    "words",      "address",    "care",
    "correct",     "saw",        "started",      "weeks",      "weight",     "company",
    "everything",  "individual", "relationship", "news",       "within",     "you'll",
    "months",      "special",    "version",      "whatever",   "wonder",     "chance",
    "finally",     "ones",       "fun",          "future",     "level",      "mentioned",
    "mine",        "worth",      "wouldn't",     "you've",     "needed",     "needs",
    "pay",         "recently",   "taking",       "diet",       "easy",       "past",
    "unless",      "article",    "asked",        "expect",     "hours",      "issues",
    "response",    "sent",       "wait",         "we're",      "children",   "cost",
    "month",       "source",     "common",       "mention",    "similar",    "space",
    "specific",    "took",       "tv",           "file",       "learn",      "looks",
    "meeting",     "woman",      "deal",         "force",      "thus",       "lots",
    "provide"};

// Digits and the apostrophe are included, so "abc123def" is checked as "abc" and "def", and
// "Fido's" as "Fido" and "s". Tab and backtick are not, and count as part of a word.
constexpr std::string_view kSeparators = "!@#$%^&*()1234567890-_=+[]{};:\"'<>,./?\\~| ";
static_assert(kSeparators.size() == 42);


// Kept per session. `attempted` records that a start was tried and stays set after a stop;
// `common` is non-null exactly while `started` is true.
struct SpellLink {
  bool attempted = false;
  bool started = false;
  std::unique_ptr<CommonWords> common;
};

}  // namespace

const std::array<std::string_view, kCommonWordCount>& CommonWordList() { return kCommonWords; }

// The cast to uint16_t cuts the shifted value back to 16 bits, and the one to uint8_t keeps a
// character above 127 from spreading its sign into the high byte. For "to", t gives 116, then 116
// * 8 = 928 exclusive-or 111 is 975, and 975 modulo 212 is bucket 127. An empty word gives 0. With
// ASCII text, bits first wrap round at the fifth character.
int CommonWordBucket(std::string_view word) {
  uint16_t v = 0;
  for (char c : word) {
    v = static_cast<uint16_t>((v << 3) | (v >> 13));
    v ^= static_cast<uint8_t>(c);
  }
  return v % static_cast<int>(kCommonWordBuckets);
}

// The chains hold views of string literals, which live as long as the program, so nothing is
// copied.
CommonWords::CommonWords() {
  for (std::string_view w : kCommonWords) {
    auto& chain = buckets_[CommonWordBucket(w)];
    chain.insert(chain.begin(), w);
  }
}

// The word is lowered before hashing as well as before comparing, since "The" and "the" would
// otherwise land in different buckets. An empty word is not found.
bool CommonWords::Contains(std::string_view word) const {
  const std::string lower = msgbase::LowerCase(word);
  const auto& chain = buckets_[CommonWordBucket(lower)];
  return std::find(chain.begin(), chain.end(), lower) != chain.end();
}

bool IsSpellSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

// The order of the tests matters: the engine is consulted last, and Check is reached only for
// words that Judges accepts. The engine gets the word in its original case; only the table lookup
// lowers it. Length is counted in bytes, so a single letter encoded in several bytes does not pass
// by the first test.
bool WordIsCorrect(const CommonWords& common, platform::SpellChecker& checker,
                   std::string_view word) {
  if (word.size() <= 1) return true;
  if (common.Contains(word)) return true;
  if (!checker.Judges(word)) return true;
  return checker.Check(word);
}

void SpellCheck(SessionIo& io, const CommonWords& common, platform::SpellChecker& checker,
                bool plain_ascii, const msgbase::MessageHeader& message) {
  io.ClearScreen();
  io.SetColor(2);
  io.SendLine(kSpellCheckTitle);
  io.SendLine();
  io.SetColor(15);
  // A negative count shows no lines, and a count too large stops at the limit of the line array.
  const int count = std::clamp<int>(message.line_count, 0, msgbase::kMaxMessageLines);
  for (int i = 0; i < count; ++i) {
    std::string text = message.lines[i];
    // SendLine ends the line itself, so the stored carriage return goes first, while it is still
    // the last character.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Escape sequences go whole before the line is cut into words.
    text = Harmless(text);
    // A word is judged only when a separator follows it. Without this space the last word of a
    // line would be neither checked nor shown. The space does reach the caller, at the end of the
    // line.
    text.push_back(' ');
    std::string out;
    std::string word;
    for (char c : text) {
      if (!IsSpellSeparator(c)) {
        word.push_back(c);
        continue;
      }
      // Two separators in a row leave an empty word, which takes the other branch and adds
      // nothing.
      if (!word.empty() && !WordIsCorrect(common, checker, word)) {
        // The waiting text has to go out before the colour changes, or the correct words in it
        // would appear marked too.
        io.SendText(out);
        out.clear();
        io.SetColor(12);
        if (plain_ascii) word = msgbase::UpperCase(word);
        io.SendText(Harmless(word));
        io.SetColor(15);
      } else {
        out += Harmless(word);
      }
      word.clear();
      out.push_back(c);
    }
    io.SendLine(out);
  }
  io.RestoreDefaultColor();
}

// `attempted` is set before anything can fail, so a missing engine is not looked for again by
// SpellCheckOffered. Calling this twice keeps the existing table, and calling it after a stop
// builds a new one.
bool SpellCheckerStart(Session& session) {
  SpellLink& link = session.State<SpellLink>();
  link.attempted = true;
  if (link.started) return true;
  if (session.platform().spell == nullptr) return false;
  link.common = std::make_unique<CommonWords>();
  link.started = true;
  return true;
}

// `attempted` is left set on purpose of the offer: SpellCheckOffered stays false afterwards until
// SpellCheckerStart is called explicitly.
void SpellCheckerStop(Session& session) {
  SpellLink& link = session.State<SpellLink>();
  link.common.reset();
  link.started = false;
}

// The engine pointer is tested again although the link has started, because SpellCheck
// dereferences it on the strength of this answer.
bool SpellCheckOffered(Session& session) {
  SpellLink& link = session.State<SpellLink>();
  if (!link.attempted) SpellCheckerStart(session);
  return link.started && session.platform().spell != nullptr;
}

// The offer must be asked first: it may build the table on this very call, and `link.common` is
// null without it. Graphics modes 0 and 1 get upper-case marking.
void SpellCheck(Session& session, const msgbase::MessageHeader& message) {
  if (!SpellCheckOffered(session)) return;
  const SpellLink& link = session.State<SpellLink>();
  SpellCheck(session.io(), *link.common, *session.platform().spell, session.user.graphics_mode <= 1,
             message);
}

}  // namespace kite::host
