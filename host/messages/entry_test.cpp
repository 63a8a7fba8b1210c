#include <gtest/gtest.h>

#include "host/messages/message_session_fixture.h"
#include "msgbase/util/strings.h"

namespace kite::host {
namespace {

using msgbase::AreaFormat;
using msgbase::MessageHeader;

class EntryTest : public MessageSessionTest {
 protected:
  int Highest() { return Base(*s_).HighestMessage(AreaTag(*s_), AreaDir(*s_)).value(); }
  // The text without line ends and without trailing empty lines.
  std::vector<std::string> Text(const MessageHeader& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.line_count; ++i) {
      std::string t = m.lines[i];
      while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
      out.push_back(t);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
};

TEST_P(EntryTest, NewMessageInAnEchoAreaGetsTearAndOrigin) {
  Run("mary jones\rLunch\rN\rLine one\rLine two\r\rS\r", EnterMessage);
  ASSERT_EQ(Highest(), 1);
  // The header's date goes to the caller as text, without the field's NUL.
  EXPECT_EQ(Output().find('\0'), std::string::npos);
  const MessageHeader m = Stored(*s_, 1);
  EXPECT_EQ(m.date.find('\0'), std::string::npos);
  EXPECT_EQ(m.from, "John Smith");
  EXPECT_EQ(m.to, "Mary Jones");
  EXPECT_EQ(m.subject, "Lunch");
  EXPECT_EQ(m.attribute, msgbase::attr::kLocal);
  EXPECT_EQ(m.orig_net, 9999);
  EXPECT_EQ(m.dest_node, 99);
  const std::vector<std::string> want = {"Line one", "Line two", "", "--- Kite-3 BBS v 2.32a",
                                         " * Origin: My Board (8:9999/99)"};
  EXPECT_EQ(Text(m), want);
  EXPECT_EQ(s_->user.posts, 1);
  EXPECT_EQ(s_->today.messages_posted, 1);
}

TEST_P(EntryTest, NetmailTakesACreditAndTheAddressAndHasNoTearLine) {
  SelectArea(*s_, 4);
  Run("Mary Jones\rHello\rN\r?\r123\r45\rJust text\r\rS\r", EnterMessage);
  ASSERT_EQ(Highest(), 1);
  const MessageHeader m = Stored(*s_, 1);
  EXPECT_EQ(m.dest_net, 123);
  EXPECT_EQ(m.dest_node, 45);
  EXPECT_EQ(m.attribute & msgbase::attr::kLocal, 0);
  EXPECT_EQ(Text(m), std::vector<std::string>{"Just text"});
  EXPECT_EQ(s_->user.netmail_credits, 1);
  EXPECT_NE(Output().find("You have 2 netmail credit(s) available."), std::string::npos);
  s_->user.netmail_credits = 0;
  Run("Mary Jones\rAgain\rN\r\r", EnterMessage);
  EXPECT_NE(Output().find("Sorry, you have no netmail credit available. Please contact sysop."),
            std::string::npos);
  EXPECT_EQ(Highest(), 1);
}

TEST_P(EntryTest, EmptyToOrSubjectOrAbortStoresNothing) {
  for (const char* keys : {"\r", "Mary\r\r", "Mary\rSub\rN\rtext\r\rA\r"}) {
    SCOPED_TRACE(keys);
    Run(keys, EnterMessage);
    EXPECT_EQ(Highest(), 0);
  }
  EXPECT_NE(Output().find("Message aborted."), std::string::npos);
}

TEST_P(EntryTest, ControlCharactersNeverReachAStoredMessage) {
  Run("Ma\x1bry\rSub\x01ject\rN\rte\x07xt\x01 here\r\rS\r", EnterMessage);
  const MessageHeader m = Stored(*s_, 1);
  // The input layer shows control keys as '.'; the editor drops them.
  EXPECT_EQ(m.to, "Ma.ry");
  EXPECT_EQ(m.subject, "Sub.ject");
  EXPECT_EQ(m.lines[0], "text here");
}

TEST_P(EntryTest, ReplyIsLinkedAtTheEndOfTheChainAndQuotes) {
  const int original = Post(*s_, "Mary Jones", "John Smith", "Lunch",
                            {"Shall we meet at noon today?", "Bob> an older quote", "Bye"});
  // First reply: quoted, through the read loop.
  Run("1\rR\rN\rY\rSee you there\r\rS\rQ\r", ReadLoop);
  const int first = Highest();
  ASSERT_EQ(first, 2);
  MessageHeader r = Stored(*s_, first);
  EXPECT_EQ(r.reply_to, original);
  EXPECT_EQ(r.to, "Mary Jones");
  EXPECT_EQ(r.subject, "Re: Lunch");
  EXPECT_EQ(r.lines[0].substr(0, 3), "MJ>");
  EXPECT_NE(r.lines[0].find("Shall we meet"), std::string::npos);
  EXPECT_EQ(r.lines[1].substr(0, 19), "Bob> an older quote");  // already a quote: unchanged
  EXPECT_EQ(Stored(*s_, original).next_reply, first);
  // A second reply goes to the end of the chain.
  Run("1\rR\rN\rN\rMe too\r\rS\rQ\r", ReadLoop);
  const int second = Highest();
  ASSERT_EQ(second, 3);
  EXPECT_EQ(Stored(*s_, second).reply_to, original);
  EXPECT_EQ(Stored(*s_, first).next_reply, second);
  EXPECT_EQ(Stored(*s_, original).next_reply, first);
}

TEST_P(EntryTest, EditIsTheAuthorsNotTheAddressees) {
  const int to_me = Post(*s_, "Mary Jones", "John Smith", "For you", {"her text"});
  Run(std::to_string(to_me) + "\rE\rE\r1\rmy text\rS\rQ\r", ReadLoop);
  const std::string out = Output();
  EXPECT_EQ(out.find("Edit: Cont"), std::string::npos);
  EXPECT_NE(out.find("Kill,Quit ?"), std::string::npos);  // the addressee may still kill it
  EXPECT_EQ(Stored(*s_, to_me).lines[0].substr(0, 8), "her text");
}

TEST_P(EntryTest, EditNeedsTheWholeNameAndRefusesACutMessage) {
  const int own = Post(*s_, "John Smith", "All", "Mine", {"old text"});
  const int other = Post(*s_, "John Smithson", "All", "Not mine", {"theirs"});
  std::vector<std::string> long_text(100, "filler line");
  const int cut = Post(*s_, "John Smith", "All", "Long", long_text);
  Run(std::to_string(own) + "\rE\rE\r1\rnew text\rS\rQ\r", ReadLoop);
  EXPECT_EQ(Stored(*s_, own).lines[0], "new text");
  Output();
  Run(std::to_string(other) + "\rE\rQ\r", ReadLoop);
  EXPECT_EQ(Output().find("Edit: Cont"), std::string::npos);
  Run(std::to_string(cut) + "\rN\rE\rQ\r", ReadLoop);
  if (GetParam() == AreaFormat::kFido) {
    // The Fido reader cuts at 98 lines and says so in the text.
    EXPECT_NE(Output().find("too long to be edited"), std::string::npos);
  } else {
    EXPECT_NE(Output().find("too long to be edited"), std::string::npos);
  }
  EXPECT_EQ(Stored(*s_, cut).subject, "Long");
}

TEST_P(EntryTest, EchoMessageKeepsRoomForTheOriginLine) {
  // 99 typed lines: the line editor stops three lines early in an echo area.
  std::string keys = "Mary\rFull\rN\r";
  for (int i = 1; i <= 99; ++i) keys += "l" + std::to_string(i) + "\r";
  Run(keys + "S\r", EnterMessage);
  const MessageHeader m = Stored(*s_, Highest());
  // A Fido message file reads back whole only below 98 lines (its reader adds an
  // empty last line): there the text stops earlier still.
  const std::vector<std::string> text = Text(m);
  ASSERT_EQ(text.size(), GetParam() == AreaFormat::kFido ? 97u : 100u);
  EXPECT_NE(text.back().find(" * Origin: My Board"), std::string::npos);
}

TEST_P(EntryTest, CommentToTheSysopIsPrivateInTheCommentArea) {
  Run("Y\rA question\rHello sysop\r\rS\r", CommentToSysop);
  EXPECT_EQ(s_->area_number, 1);
  EXPECT_EQ(s_->area_name, "Local chat");
  SelectArea(*s_, 3);
  const MessageHeader m = Stored(*s_, 1);
  EXPECT_EQ(m.to, "Board Keeper");
  EXPECT_EQ(m.subject, "(C) A question");
  EXPECT_TRUE(m.attribute & msgbase::attr::kPrivate);
}

TEST_P(EntryTest, CarbonCopyStoresOneCopyPerKnownName) {
  const int n =
      Post(*s_, "John Smith", "Peter Pan", "Secret", {"private words"}, msgbase::attr::kPrivate);
  Run(std::to_string(n) + "\rF\rMary Jones, Nobody Known, board keeper\rQ\r", ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("Unknown user: Nobody Known"), std::string::npos);
  ASSERT_EQ(Highest(), 3);
  for (int copy : {2, 3}) {
    const MessageHeader m = Stored(*s_, copy);
    EXPECT_EQ(m.subject, "Secret");
    EXPECT_TRUE(m.attribute & msgbase::attr::kPrivate);
    EXPECT_EQ(m.lines[0], "private words");
  }
  EXPECT_EQ(Stored(*s_, 2).to, "Mary Jones");
  EXPECT_EQ(Stored(*s_, 3).to, "Board Keeper");
  // Private to its new addressee: Peter does not see Mary's copy.
  BecomeUser("PETER PAN");
  Run("2\r2\rQ\r", ReadLoop);
  EXPECT_NE(Output().find("Message has been deleted."), std::string::npos);
  Run("ABORT\r", [n](Session& s) { CarbonCopy(s, n); });
  EXPECT_EQ(Highest(), 3);
}

TEST_P(EntryTest, QuoteMenuRefusesABlockThatWouldOverflow) {
  std::vector<std::string> original(11, "original line of text");
  original.push_back("last");
  // No tear lines: the whole 100 lines are the limit. (A netmail area is a
  // Fido folder on every board, so the kind is set before the message goes in.)
  s_->area.kind = kAreaKindNet;
  const int n = Post(*s_, "Mary Jones", "John Smith", "Long", original);
  std::string keys = std::to_string(n) + "\rR\rN\rN\r";
  for (int i = 1; i <= 90; ++i) keys += "r" + std::to_string(i) + "\r";
  keys += "\rQ\rS\r1\rE\r11\rI\r90\rQ\rA\rQ\r";
  s_->user.netmail_credits = 1;
  Run(keys, ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("insert the text would total 101 "), std::string::npos);
}

TEST_P(EntryTest, AnsiCallerWritesInTheVisualEditor) {
  s_->io().SetAnsi(true);
  std::string words;
  for (int i = 0; i < 16; ++i) words += "word ";
  // Type, move left five (^S), insert, to the line end (^P), Enter, type past the
  // wrap, leave (Escape), save.
  Run("Mary\rVisual\rN\rHello world\x13\x13\x13\x13\x13"
      "big \x10\r" +
          words + "end\x1b" + kPause + "S\r",
      EnterMessage);
  ASSERT_EQ(Highest(), 1);
  const std::vector<std::string> text = Text(Stored(*s_, 1));
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[0], "Hello big world");
  EXPECT_EQ(text[1].substr(0, 5), "word ");
  EXPECT_LE(text[1].size(), 73u);
  EXPECT_NE(text[2].find("end"), std::string::npos);  // the wrapped word moved down
  EXPECT_EQ(text.back(), " * Origin: My Board (8:9999/99)");
  EXPECT_NE(Output().find("\x1b["), std::string::npos);
}

TEST_P(EntryTest, SpellCheckMarksUnknownWordsOnlyWhenAnEngineIsThere) {
  Run("Mary\rSpelling\rN\rteh cat sat\r\rA\r", EnterMessage);
  EXPECT_NE(Output().find("Full screen edit, Save, Abort ? "), std::string::npos);
  platform::FakeSpellChecker engine({"cat"});
  platform_.spell = &engine;
  BecomeUser("JOHN SMITH");  // the link to the engine is made once per run
  Run("Mary\rSpelling\rN\rteh cat sat\r\rZ\rS\r", EnterMessage);
  const std::string out = Output();
  EXPECT_NE(out.find("Z-Spellcheck ? "), std::string::npos);
  EXPECT_NE(out.find("Spell-checking message, standy-by."), std::string::npos);
  // A caller without colours sees unknown words in capitals; "cat" is known.
  EXPECT_NE(out.find("TEH cat SAT"), std::string::npos);
  EXPECT_EQ(Text(Stored(*s_, 1))[0], "teh cat sat");  // the check changes nothing
  platform_.spell = nullptr;
}

TEST_P(EntryTest, ValidateMarksTheSender) {
  const int n = Post(*s_, "Mary Jones", "All", "Hi", {"text"});
  s_->user.access_level = 255;  // READVALACCESS defaults to 100
  Run(std::to_string(n) + "\rV\rQ\r", ReadLoop);
  EXPECT_NE(Output().find("User found and validated"), std::string::npos);
  EXPECT_TRUE(users_->Read(3).value().flags & msgbase::kUserValidated);
}

TEST_P(EntryTest, AreasOutsideTheLastreadTableHaveNoLastread) {
  s_->user.last_read[1] = 7;
  for (int area : {0, 201, 250}) {
    SCOPED_TRACE(area);
    s_->area_number = area;
    bool ignored = true;
    EXPECT_EQ(Lastread(*s_, &ignored), 0);
    EXPECT_FALSE(ignored);
    StoreLastread(*s_, 9, false);
  }
  EXPECT_EQ(s_->user.last_read[1], 7);
  EXPECT_EQ(s_->user.last_read[200], 0);
}

TEST_P(EntryTest, QuoteMenuInsertsABlockAfterAReplyLine) {
  const int n = Post(*s_, "Mary Jones", "John Smith", "Plans",
                     {"First original line", "Second original line", "Third line"});
  Run(std::to_string(n) + "\rR\rN\rN\rMy first\rMy second\r\rQ\rS\r2\rE\r3\rI\r1\rS\rQ\r",
      ReadLoop);
  EXPECT_NE(Output().find("Copying original lines [2..3] and inserting them"), std::string::npos);
  const std::vector<std::string> text = Text(Stored(*s_, Highest()));
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[0], "My first");
  EXPECT_EQ(text[1], "MJ>Second original line");
  EXPECT_EQ(text[2], "MJ>Third line");
  EXPECT_EQ(text[3], "My second");
}

INSTANTIATE_TEST_SUITE_P(Formats, EntryTest, ::testing::Values(AreaFormat::kVx, AreaFormat::kFido),
                         [](const auto& info) {
                           return info.param == AreaFormat::kVx ? "Vx" : "Fido";
                         });

TEST(EntryTextTest, NamesSubjectsInitialsAndOrigin) {
  struct NameCase {
    const char* in;
    const char* want;
  };
  for (const NameCase& c : {NameCase{"JOHN SMITH", "John Smith"},
                            {"jo", "jo"},
                            {"mary ann jones", "Mary Ann jones"},
                            {"x", "x"}}) {
    EXPECT_EQ(msgbase::ProperName(c.in), c.want) << c.in;
  }
  for (const NameCase& c : {NameCase{"Re: Lunch", "Re: Lunch"},
                            {"Lunch", "Re: Lunch"},
                            {"RE: Lunch", "Re: RE: Lunch"}}) {
    EXPECT_EQ(ReplySubject(c.in), c.want) << c.in;
  }
  EXPECT_EQ(ReplySubject(std::string(80, 's')).size(), 72u);
  for (const NameCase& c : {NameCase{"John Smith (A)", "JS>"},
                            {"Bob 1:234/5", "B>"},
                            {"mary ann jones", "mAJ>"},
                            {"Al [sysop]", "A>"}}) {
    EXPECT_EQ(QuoteInitials(c.in), c.want) << c.in;
  }
  HostConfig config;
  config.origin = "My Board (1:234/5)";
  EXPECT_EQ(OriginLine(config), " * Origin: My Board (1:234/5)");
  config.origin = "My Board";
  EXPECT_EQ(OriginLine(config), " * Origin: My Board (8:9999/99)");
}

TEST(IdentityTest, WholeNamesWithoutCase) {
  platform::Platform p;
  HostRegistry registry;
  Session s(p, registry);
  s.user.name = "JOHN SMITH";
  s.user.alias = "Jay";
  struct Case {
    const char* field;
    bool names;
  };
  const Case kCases[] = {
      {"John Smith", true}, {"john smith", true}, {"John Smi", false}, {"John Smithers", false},
      {"Jay", true},        {"JAY (A)", true},    {"Ja", false},       {"", false}};
  for (const Case& c : kCases) EXPECT_EQ(NamesCaller(s, c.field), c.names) << c.field;
  s.user.alias = "J";
  EXPECT_FALSE(NamesCaller(s, "J"));
  EXPECT_FALSE(NamesCaller(s, "J (A)"));
}

}  // namespace
}  // namespace kite::host
