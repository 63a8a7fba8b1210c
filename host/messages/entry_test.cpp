/*
 * Plays a caller's keystrokes into the message entry, reading, reply, edit and copy code and
 * checks what comes out. A test passes a string of keys and an entry point such as EnterMessage or
 * ReadLoop to Run, then looks at the text sent to the caller, the message read back from the base
 * and the counters in the session. The keys answer the prompts strictly in order, so a prompt
 * added, dropped or moved shifts the keys after it onto the wrong questions. The EntryTest cases
 * run against both message base formats and share one session within a test, which is why loops
 * reset counters, faults and output between rounds. Two plain tests at the end check name,
 * subject, quote and origin text directly.
 */
#include <gtest/gtest.h>

#include <optional>

#include "host/messages/message_session_fixture.h"
#include "msgbase/fido/fido_message.h"
#include "msgbase/records/file_locks.h"
#include "msgbase/util/strings.h"

namespace kite::host {
namespace {

using msgbase::AreaFormat;
using msgbase::MessageHeader;

// Splits a stored message into visible text and control lines. Tests can then compare the text
// exactly while checking the MSGID separately, whose serial differs from message to message.
class EntryTest : public MessageSessionTest {
 protected:
  // Asks the base afresh for the session's current area, so the answer follows SelectArea. An area
  // without messages gives 0, and the first message stored gets number 1.
  int Highest() { return Base(*s_).HighestMessage(AreaTag(*s_), AreaDir(*s_)).value(); }
  // The text without line ends and without trailing empty lines; the kludges
  // (^A lines) are left out (KludgesOf has them).
  std::vector<std::string> Text(const MessageHeader& m) {
    std::vector<std::string> out;
    // line_count sets the limit, not the container: a header can have slots in lines beyond the
    // lines in use.
    for (int i = 0; i < m.line_count; ++i) {
      if (m.lines[i].starts_with('\x01')) continue;
      std::string t = m.lines[i];
      while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
      out.push_back(t);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  // The ^A lines, without their line ends, with "^A" for the byte.
  std::vector<std::string> KludgesOf(const MessageHeader& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.line_count; ++i) {
      // The mirror of the test in Text: each stored line lands in exactly one of the two lists.
      if (!m.lines[i].starts_with('\x01')) continue;
      std::string t = "^A" + m.lines[i].substr(1);
      while (!t.empty() && t.back() == '\r') t.pop_back();
      out.push_back(t);
    }
    return out;
  }
};

TEST_P(EntryTest, NewMessageInAnEchoAreaGetsTearAndOrigin) {
  // The answers are addressee, subject, N, the text, an empty line to leave the line editor and S
  // to save.
  Run("mary jones\rLunch\rN\rLine one\rLine two\r\rS\r", EnterMessage);
  ASSERT_EQ(Highest(), 1);
  // The header's date goes to the caller as text, without the field's NUL.
  EXPECT_EQ(Output().find('\0'), std::string::npos);
  const MessageHeader m = Stored(*s_, 1);
  EXPECT_EQ(m.date.find('\0'), std::string::npos);
  EXPECT_EQ(m.from, "John Smith");
  EXPECT_EQ(m.to, "Mary Jones");
  EXPECT_EQ(m.subject, "Lunch");
  // Equality rather than a bit test: it also proves that the private bit is not set.
  EXPECT_EQ(m.attribute, msgbase::attr::kLocal);
  // Net 9999 and node 99 are the board's own address, the one in the origin line below. An echo
  // message has the board as its destination too.
  EXPECT_EQ(m.orig_net, 9999);
  EXPECT_EQ(m.dest_node, 99);
  // The empty line before the tear line comes from the save, not from the empty line typed: a
  // message saved because time ran out has it as well, with none typed.
  const std::vector<std::string> want = {"Line one", "Line two", "", "--- Kite-3 BBS v 2.32a",
                                         " * Origin: My Board (8:9999/99)"};
  EXPECT_EQ(Text(m), want);
  EXPECT_EQ(s_->user.posts, 1);
  EXPECT_EQ(s_->today.messages_posted, 1);
}

TEST_P(EntryTest, NetmailTakesACreditAndTheAddressAndHasNoTearLine) {
  SelectArea(*s_, 4);
  // The ? at the net prompt must not use up the question: 123 is still taken as the net and 45 as
  // the node.
  Run("Mary Jones\rHello\rN\r?\r123\r45\rJust text\r\rS\r", EnterMessage);
  ASSERT_EQ(Highest(), 1);
  const MessageHeader m = Stored(*s_, 1);
  EXPECT_EQ(m.dest_net, 123);
  EXPECT_EQ(m.dest_node, 45);
  // Unlike an echo message, a netmail is stored without the local bit.
  EXPECT_EQ(m.attribute & msgbase::attr::kLocal, 0);
  EXPECT_EQ(Text(m), std::vector<std::string>{"Just text"});
  // The session starts with 2 credits. The caller is told of 2 before the save, and one is gone
  // after it.
  EXPECT_EQ(s_->user.netmail_credits, 1);
  EXPECT_NE(Output().find("You have 2 netmail credit(s) available."), std::string::npos);
  // With no credit left the entry is refused, so the highest number stays at 1.
  s_->user.netmail_credits = 0;
  Run("Mary Jones\rAgain\rN\r\r", EnterMessage);
  EXPECT_NE(Output().find("Sorry, you have no netmail credit available. Please contact sysop."),
            std::string::npos);
  EXPECT_EQ(Highest(), 1);
}

// A save the base refuses is no post: nothing counted, no credit taken, and
// the caller told. The area is held by another program (a pack that does
// not end), or every write fails; in an echo area and in netmail.
TEST_P(EntryTest, ARefusedSaveIsNotCountedNorCharged) {
  struct Case {
    const char* name;
    bool area_held;
    platform::MemFileSystem::Fault fault;
  } const kCases[] = {
      {"area held by another program", true, {}},
      {"I/O error", false, platform::MemFileSystem::Fault::kIo},
      {"disk full", false, platform::MemFileSystem::Fault::kDiskFull},
  };
  // The netmail area asks for net and node as well, so its keys have two more answers. With the
  // echo keys the text would be taken as an address.
  struct Area {
    int number;
    const char* keys;
  } const kAreas[] = {
      {1, "Mary Jones\rHello\rN\rJust text\r\rS\r"},
      {4, "Mary Jones\rHello\rN\r123\r45\rJust text\r\rS\r"},
  };
  for (const Area& area : kAreas) {
    SelectArea(*s_, area.number);
    // The format is asked of the area, not taken from the test parameter: the netmail area is a
    // Fido folder even on a Vx board, and locking the wrong file would hold nobody up.
    const bool vx = FormatOf(*s_, s_->area) == AreaFormat::kVx;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " in area " + std::to_string(area.number));
      // The counters are set again for each case because the session is shared: the successful
      // save that ends the first area leaves posts at 1.
      s_->user.netmail_credits = 2;
      s_->user.posts = 0;
      s_->today.messages_posted = 0;
      // The file is declared before the lock because the lock refers to it. If an ASSERT returns
      // early, destruction in reverse order drops the lock first.
      std::unique_ptr<platform::File> holder;
      std::optional<msgbase::RangeLock> held;
      if (c.area_held) {
        const std::string area_file =
            vx ? "MSG\\" + AreaTag(*s_) + ".IDX" : AreaDir(*s_) + "\\HIGHMSG.DAT";
        // The area is still empty, so its file may not exist yet and is created if need be.
        holder = std::move(
            fs_.Open(area_file, platform::Access::kReadWrite, platform::Create::kOpenOrCreate)
                .value());
        // The lock has to cover the bytes that the base itself locks: a single byte at
        // kWholeFileLockByte for Vx, the first kFidoHintSize bytes for Fido. A lock on other bytes
        // would not conflict and the save would go through.
        if (vx) {
          held.emplace(*holder, msgbase::kWholeFileLockByte, 1);
        } else {
          held.emplace(*holder, 0, msgbase::kFidoHintSize);
        }
        ASSERT_TRUE(held->status().ok());
      } else {
        // kAlways keeps the fault up until ClearFault, so a second attempt to write cannot
        // succeed.
        fs_.FailAfter(1, c.fault, platform::MemFileSystem::Mode::kAlways);
      }
      Run(area.keys, EnterMessage);
      // Fault and lock must be gone before Highest reads the base, and the lock is released before
      // the file it refers to is closed.
      fs_.ClearFault();
      held.reset();
      holder.reset();
      EXPECT_NE(Output().find("The message could not be saved."), std::string::npos);
      EXPECT_EQ(Highest(), 0);
      EXPECT_EQ(s_->user.netmail_credits, 2);
      EXPECT_EQ(s_->user.posts, 0);
      EXPECT_EQ(s_->today.messages_posted, 0);
    }
    // The same message saved once the area is free is counted (and charged) once.
    Run(area.keys, EnterMessage);
    // Number 1 also shows that the three refused saves used up no message numbers.
    EXPECT_EQ(Highest(), 1);
    // Area 4 is netmail and goes from 2 credits to 1; the echo area leaves them at 2.
    EXPECT_EQ(s_->user.netmail_credits, area.number == 4 ? 1 : 2);
    EXPECT_EQ(s_->user.posts, 1);
    EXPECT_EQ(s_->today.messages_posted, 1);
  }
}

TEST_P(EntryTest, EmptyToOrSubjectOrAbortStoresNothing) {
  // Three ways out: an empty addressee, an empty subject, and A at the menu after a text has been
  // written.
  for (const char* keys : {"\r", "Mary\r\r", "Mary\rSub\rN\rtext\r\rA\r"}) {
    SCOPED_TRACE(keys);
    Run(keys, EnterMessage);
    EXPECT_EQ(Highest(), 0);
  }
  EXPECT_NE(Output().find("Message aborted."), std::string::npos);
}

TEST_P(EntryTest, ControlCharactersNeverReachAStoredMessage) {
  // The letter after each hex escape is not a hex digit. A letter from a to f there would be read
  // as part of the escape and change the byte sent.
  Run("Ma\x1bry\rSub\x01ject\rN\rte\x07xt\x01 here\r\rS\r", EnterMessage);
  const MessageHeader m = Stored(*s_, 1);
  // The input layer shows control keys as '.'; the editor drops them.
  EXPECT_EQ(m.to, "Ma.ry");
  EXPECT_EQ(m.subject, "Sub.ject");
  EXPECT_EQ(Text(m)[0], "text here");
}

TEST_P(EntryTest, ReplyIsLinkedAtTheEndOfTheChainAndQuotes) {
  // The original is addressed to the caller and holds both an ordinary line and one that is
  // already a quote, to see that only the first gets new initials.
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
  const std::vector<std::string> quoted = Text(r);
  // Stops the test before quoted[0] and quoted[1] are read from a list that is too short.
  ASSERT_GE(quoted.size(), 2u);
  EXPECT_EQ(quoted[0].substr(0, 3), "MJ>");
  EXPECT_NE(quoted[0].find("Shall we meet"), std::string::npos);
  // 19 is the length of the expected text. Only the start is compared, since a quoted line can
  // have blanks at its end.
  EXPECT_EQ(quoted[1].substr(0, 19), "Bob> an older quote");  // already a quote: unchanged
  EXPECT_EQ(Stored(*s_, original).next_reply, first);
  // A second reply goes to the end of the chain.
  Run("1\rR\rN\rN\rMe too\r\rS\rQ\r", ReadLoop);
  const int second = Highest();
  ASSERT_EQ(second, 3);
  // Both replies name the message they answer, so reply_to is 1 in each. The order of the chain is
  // in next_reply alone: 1 leads to 2 and 2 to 3.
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
  // The caller's name is the start of this one, so a comparison by prefix would wrongly offer the
  // edit.
  const int other = Post(*s_, "John Smithson", "All", "Not mine", {"theirs"});
  std::vector<std::string> long_text(100, "filler line");
  const int cut = Post(*s_, "John Smith", "All", "Long", long_text);
  Run(std::to_string(own) + "\rE\rE\r1\rnew text\rS\rQ\r", ReadLoop);
  EXPECT_EQ(Stored(*s_, own).lines[0], "new text");
  // Takes away the output of the permitted edit, which contains the prompt that the next check
  // must not find.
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
  // The message is still there under its number after the refusal.
  EXPECT_EQ(Stored(*s_, cut).subject, "Long");
}

TEST_P(EntryTest, EchoMessageKeepsRoomForTheOriginLine) {
  // 99 typed lines: the line editor stops three lines early in an echo area.
  std::string keys = "Mary\rFull\rN\r";
  for (int i = 1; i <= 99; ++i) keys += "l" + std::to_string(i) + "\r";
  // No empty line ends the text here: the editor stops by itself at its limit, before all 99 lines
  // are in, and the S must still reach the save prompt.
  Run(keys + "S\r", EnterMessage);
  const MessageHeader m = Stored(*s_, Highest());
  // A Fido message file reads back whole only below 98 lines: there the text
  // stops earlier still. The MSGID line takes one of the lines.
  EXPECT_EQ(m.line_count, GetParam() == AreaFormat::kFido ? 97 : 100);
  EXPECT_EQ(KludgesOf(m).size(), 1u);
  const std::vector<std::string> text = Text(m);
  // The origin line is still the last one, so a full text has not pushed it out.
  EXPECT_NE(text.back().find(" * Origin: My Board"), std::string::npos);
}

TEST_P(EntryTest, CommentToTheSysopIsPrivateInTheCommentArea) {
  Run("Y\rA question\rHello sysop\r\rS\r", CommentToSysop);
  // The comment is stored in area 3, but the caller must be back in the area he came from, number
  // and name both.
  EXPECT_EQ(s_->area_number, 1);
  EXPECT_EQ(s_->area_name, "Local chat");
  SelectArea(*s_, 3);
  const MessageHeader m = Stored(*s_, 1);
  // The addressee is filled in without a question: the keys hold only the Y, the subject and the
  // text. The subject gets "(C) " in front.
  EXPECT_EQ(m.to, "Board Keeper");
  EXPECT_EQ(m.subject, "(C) A question");
  EXPECT_TRUE(m.attribute & msgbase::attr::kPrivate);
}

TEST_P(EntryTest, CarbonCopyStoresOneCopyPerKnownName) {
  const int n =
      Post(*s_, "John Smith", "Peter Pan", "Secret", {"private words"}, msgbase::attr::kPrivate);
  // The names are separated by commas and matched without regard to case. An unknown name is
  // reported and skipped, and the names after it are still served.
  Run(std::to_string(n) + "\rF\rMary Jones, Nobody Known, board keeper\rQ\r", ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("Unknown user: Nobody Known"), std::string::npos);
  // The original is number 1, so two known names out of three give numbers 2 and 3, in the order
  // typed.
  ASSERT_EQ(Highest(), 3);
  for (int copy : {2, 3}) {
    const MessageHeader m = Stored(*s_, copy);
    EXPECT_EQ(m.subject, "Secret");
    EXPECT_TRUE(m.attribute & msgbase::attr::kPrivate);
    EXPECT_EQ(Text(m), std::vector<std::string>{"private words"});
  }
  EXPECT_EQ(Stored(*s_, 2).to, "Mary Jones");
  EXPECT_EQ(Stored(*s_, 3).to, "Board Keeper");
  // Private to its new addressee: Peter does not see Mary's copy.
  BecomeUser("PETER PAN");
  Run("2\r2\rQ\r", ReadLoop);
  EXPECT_NE(Output().find("Message has been deleted."), std::string::npos);
  // ABORT in place of a name stores no copy.
  Run("ABORT\r", [n](Session& s) { CarbonCopy(s, n); });
  EXPECT_EQ(Highest(), 3);
}

// An area that has given out its last number: the caller is told before
// writing anything, for a new message, a reply and a copy, and no post is
// counted.
TEST_P(EntryTest, AFullAreaSaysSoAndTakesNoMessage) {
  const std::string kFull =
      "This message area is full: nothing more can be saved. Please tell the sysop.";
  MessageHeader last;
  last.from = "Mary Jones";
  last.to = "John Smith";
  last.subject = "The last one";
  last.lines[0] = "text\r";
  last.line_count = 1;
  // Written straight to the highest number there is, so the area is full with one message in it
  // and no next number is left to give out.
  ASSERT_TRUE(
      Base(*s_).WriteMessage(AreaTag(*s_), AreaDir(*s_), msgbase::kMaxMessageNumber, last).ok());
  const std::string last_number = std::to_string(msgbase::kMaxMessageNumber);
  // Each case has a complete set of keys up to the save. Were the area not refused, a message
  // would really be stored and the checks below would notice.
  struct Case {
    const char* name;
    std::string keys;
    std::function<void(Session&)> run;
  } const kCases[] = {
      {"new message", "Mary\rLunch\rN\rtext\r\rS\r", EnterMessage},
      {"reply", last_number + "\rR\rN\rN\rtext\r\rS\rQ\r", ReadLoop},
      {"carbon copy", "Mary Jones\r", [](Session& s) { CarbonCopy(s, msgbase::kMaxMessageNumber); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Run(c.keys, c.run);
    const std::string out = Output();
    EXPECT_NE(out.find(kFull), std::string::npos) << out;
    // The refusal must come before the entry, not as a failure when saving.
    EXPECT_EQ(out.find("Saving message"), std::string::npos) << out;
    EXPECT_EQ(Highest(), msgbase::kMaxMessageNumber);
  }
  EXPECT_EQ(s_->user.posts, 0);
  EXPECT_EQ(s_->today.messages_posted, 0);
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
  // A reply in a netmail area costs a credit, and without one the quote menu would never be
  // reached.
  s_->user.netmail_credits = 1;
  Run(keys, ReadLoop);
  const std::string out = Output();
  EXPECT_NE(out.find("insert the text would total 101 "), std::string::npos);
}

TEST_P(EntryTest, AnsiCallerWritesInTheVisualEditor) {
  s_->io().SetAnsi(true);
  std::string words;
  // 16 times 5 characters are 80, and with "end" 83, more than one row holds, so the end must
  // wrap. The key string below is cut after the last ^S because the b of "big" is a hex digit and
  // would be read into the escape.
  for (int i = 0; i < 16; ++i) words += "word ";
  // Type, move left five (^S), insert, to the line end (^P), Enter, type past the
  // wrap, leave (Escape), save.
  Run("Mary\rVisual\rN\rHello world\x13\x13\x13\x13\x13"
      "big \x10\r" +
          words + "end\x1b" + kPause + "S\r",
      EnterMessage);
  ASSERT_EQ(Highest(), 1);
  const std::vector<std::string> text = Text(Stored(*s_, 1));
  // At least the first line, the wrapped line, its remainder and the origin line. The checks below
  // index on this.
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[0], "Hello big world");
  EXPECT_EQ(text[1].substr(0, 5), "word ");
  EXPECT_LE(text[1].size(), 73u);
  EXPECT_NE(text[2].find("end"), std::string::npos);  // the wrapped word moved down
  EXPECT_EQ(text.back(), " * Origin: My Board (8:9999/99)");
  // Escape sequences in the output show that the screen was drawn by the visual editor.
  EXPECT_NE(Output().find("\x1b["), std::string::npos);
}

TEST_P(EntryTest, SpellCheckMarksUnknownWordsOnlyWhenAnEngineIsThere) {
  // Without an engine the menu ends at Abort and offers no spelling check. The message is aborted,
  // so the next one gets number 1.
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
  // The engine is a local object, so the platform must let go of it before it is destroyed at the
  // end of the test.
  platform_.spell = nullptr;
}

TEST_P(EntryTest, ValidateMarksTheSender) {
  const int n = Post(*s_, "Mary Jones", "All", "Hi", {"text"});
  s_->user.access_level = 255;  // READVALACCESS defaults to 100
  Run(std::to_string(n) + "\rV\rQ\r", ReadLoop);
  EXPECT_NE(Output().find("User found and validated"), std::string::npos);
  // The mark goes into the sender's user record, number 3 here, not into the message.
  EXPECT_TRUE(users_->Read(3).value().flags & msgbase::kUserValidated);
}

TEST_P(EntryTest, AreasOutsideTheLastreadTableHaveNoLastread) {
  // A known value in slot 1. If a number outside the table were bent to a valid slot, the checks
  // on slots 1 and 200 at the end would show it.
  s_->user.last_read[1] = 7;
  for (int area : {0, 201, 250}) {
    SCOPED_TRACE(area);
    s_->area_number = area;
    // Starts as true so that the false below proves that Lastread has set it.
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

// Every line as stored, line ends dropped.
std::vector<std::string> AllLines(const MessageHeader& m) {
  // Control lines and empty lines at the end stay in, unlike in Text, so that a whole message can
  // be compared line by line.
  std::vector<std::string> out;
  for (int i = 0; i < m.line_count; ++i) {
    std::string t = m.lines[i];
    while (!t.empty() && t.back() == '\r') t.pop_back();
    out.push_back(t);
  }
  return out;
}

// A message tossed in from the net: kludges first, SEEN-BY and PATH last.
const std::vector<std::string> kTossedLines = {
    "\x01MSGID: 2:250/17 0000002a", "Hello", "", "--- their tosser",
    " * Origin: Far away (2:250/17)", "SEEN-BY: 250/17 9999/99", "\x01PATH: 250/17"};

TEST_P(EntryTest, EditingKeepsTheControlLinesOutOfBothEditorsAndPutsThemBack) {
  struct Case {
    const char* name;
    bool ansi;
    std::string keys;  // after "<n>\rE\r" at the read prompt
    // The line editor replaces the line, while the visual editor inserts in front of "Hello".
    // Eight steps up are more than the seven lines stored, so the cursor must simply stop at the
    // top.
    std::string first_line;
  } const kCases[] = {
      {"line editor: list and edit line 1", false, "L\rE\r1\rHi there\rS\r", "Hi there"},
      // Up to the window's first line (^E), to its start (^L), type, leave, save.
      {"visual editor", true,
       "F\r" + std::string(8, '\x05') + "\x0cOh \x1b" + std::string(1, kPause) + "S\r",
       "Oh Hello"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    s_->io().SetAnsi(c.ansi);
    // Each case gets a message of its own, so the second does not start from the first one's edit.
    const int n = Post(*s_, "John Smith", "All", "Tossed", kTossedLines);
    Output();
    Run(std::to_string(n) + "\rE\r" + c.keys + "Q\r", ReadLoop);
    const std::string out = Output();
    // The caller never saw a control line, not even as dots.
    EXPECT_EQ(out.find("MSGID"), std::string::npos);
    EXPECT_EQ(out.find("SEEN-BY"), std::string::npos);
    EXPECT_EQ(out.find("PATH:"), std::string::npos);
    std::vector<std::string> want = kTossedLines;
    want[1] = c.first_line;
    EXPECT_EQ(AllLines(Stored(*s_, n)), want);
  }
}

TEST_P(EntryTest, SavingAnEditUnchangedLeavesTheMessageAsItWas) {
  // An empty line and a line of 79 characters are where loading and saving could join, split or
  // drop lines.
  const int n = Post(*s_, "John Smith", "All", "Same", {"one", "", "two", std::string(79, 'x'),
                                                       "after a full line"});
  const std::vector<std::string> before = AllLines(Stored(*s_, n));
  // Three rounds, so that a change that builds up with each save is seen too.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    Run(std::to_string(n) + "\rE\rS\rQ\r", ReadLoop);
    EXPECT_EQ(AllLines(Stored(*s_, n)), before);
  }
}

TEST_P(EntryTest, TimeRunningOutWhileWritingWarnsTwiceAndSavesTheMessage) {
  struct Case {
    const char* name;
    bool ansi;
    std::vector<std::string> typed;  // one minute passes after each piece
    std::vector<std::string> text;   // what is stored
  } const kCases[] = {
      {"line editor, a line half typed",
       false,
       {"Mary\rTimed\rN\rfirst line\r", "second line\r", "third"},
       {"first line", "second line", "third"}},
      {"visual editor", true, {"Mary\rTimed\rN\rfirst line\r", "second", " line"},
       {"first line", "second line"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts afresh as a new caller, because the one before ran out of time.
    BecomeUser("JOHN SMITH");
    s_->io().SetAnsi(c.ansi);
    s_->io().SetTimeWatch(true);
    // Leaves exactly 3 minutes whatever the time limit is: with 60 minutes left the adjustment is
    // -57. The three pieces, each followed by a minute, then bring it to 2, 1 and 0.
    s_->io().SetTimeAdjust(3 - s_->io().MinutesLeft());
    const int before = Highest();
    for (const std::string& piece : c.typed) {
      // All keys and waits are put on the line beforehand, so Run below is given no keys of its
      // own.
      board_.Type(piece);
      line_.AddIdle(60000);
    }
    // Set back because the case before has left it true.
    ended_ = false;
    Run("", EnterMessage);
    EXPECT_TRUE(ended_);
    const std::string out = Output();
    const size_t two = out.find(TimeLeftWarning(2));
    const size_t one = out.find(TimeLeftWarning(1));
    const size_t up = out.find("Time is up: your message is being saved.");
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(up, std::string::npos);
    EXPECT_LT(two, one);
    EXPECT_LT(one, up);
    EXPECT_EQ(out.find(TimeLeftWarning(2), two + 1), std::string::npos);  // once each
    ASSERT_EQ(Highest(), before + 1);
    const MessageHeader m = Stored(*s_, Highest());
    // The last piece has no Enter after it, yet its words belong to the stored text.
    std::vector<std::string> want = c.text;
    for (const char* end : {"", "--- Kite-3 BBS v 2.32a", " * Origin: My Board (8:9999/99)"}) {
      want.push_back(end);
    }
    EXPECT_EQ(Text(m), want);
    EXPECT_EQ(KludgesOf(m).size(), 1u);  // saved as Save saves: with its MSGID
  }
}

TEST_P(EntryTest, TimeRunningOutInTheEditMenuSavesTheEdit) {
  const int n = Post(*s_, "John Smith", "All", "Mine", {"old text"});
  s_->io().SetTimeWatch(true);
  // One minute left. The keys below end without an S, so time runs out while the edit menu waits
  // for an answer.
  s_->io().SetTimeAdjust(1 - s_->io().MinutesLeft());
  Run(std::to_string(n) + "\rE\rE\r1\rnew text\r", ReadLoop);
  EXPECT_TRUE(ended_);
  EXPECT_NE(Output().find("Time is up: your message is being saved."), std::string::npos);
  // The edited text and nothing more: saving an edit does not add a tear line, an origin line or a
  // MSGID to a message that had none.
  EXPECT_EQ(AllLines(Stored(*s_, n)), std::vector<std::string>{"new text"});
}

TEST_P(EntryTest, PostsCarryMsgidAndRepliesReplyWithTheBoardsAddress) {
  const std::string msgid = "^AMSGID: 8:9999/99 ";
  Run("Mary\rFirst\rN\rone\r\rS\r", EnterMessage);
  Run("Mary\rSecond\rN\rtwo\r\rS\r", EnterMessage);
  const std::vector<std::string> first = KludgesOf(Stored(*s_, 1));
  const std::vector<std::string> second = KludgesOf(Stored(*s_, 2));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(first[0].substr(0, msgid.size()), msgid);
  // The serial is exactly 8 characters long.
  ASSERT_EQ(first[0].size(), msgid.size() + 8);
  // Written in the same second, still two serials, the later one higher.
  EXPECT_LT(first[0], second[0]);
  // A reply names the MSGID it answers; a message without one gets no REPLY.
  const int tossed = Post(*s_, "Mary Jones", "John Smith", "Tossed", kTossedLines);
  Run(std::to_string(tossed) + "\rR\rN\rN\rAnswer\r\rS\rQ\r", ReadLoop);
  const std::vector<std::string> reply = KludgesOf(Stored(*s_, Highest()));
  // The reply's own MSGID comes first, then the REPLY line.
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0].substr(0, msgid.size()), msgid);
  EXPECT_EQ(reply[1], "^AREPLY: 2:250/17 0000002a");
  Run("1\rR\rN\rN\rAgain\r\rS\rQ\r", ReadLoop);
  const std::vector<std::string> to_ours = KludgesOf(Stored(*s_, Highest()));
  ASSERT_EQ(to_ours.size(), 2u);
  // What follows "^AMSGID: " in the first message, address and serial, is repeated unchanged after
  // "^AREPLY: ".
  EXPECT_EQ(to_ours[1], "^AREPLY: " + first[0].substr(std::string("^AMSGID: ").size()));
  const int plain = Post(*s_, "Mary Jones", "John Smith", "Plain", {"no kludges"});
  Run(std::to_string(plain) + "\rR\rN\rN\rAgain\r\rS\rQ\r", ReadLoop);
  EXPECT_EQ(KludgesOf(Stored(*s_, Highest())).size(), 1u);
}

TEST_P(EntryTest, NetmailCarriesIntlAndRepliesGoBackToTheirZoneAndPoint) {
  // INTL names the destination first and the origin second, so a reply swaps the two; the sender's
  // FMPT 5 comes back as TOPT 5. A new netmail to 123/45 gets the board's zone 8. The literal with
  // FMPT is cut after \x01 because its F is a hex digit.
  struct Case {
    const char* name;
    std::string areas_bbs;  // empty: none
    std::vector<std::string> original;  // empty: a new netmail to 123/45
    std::vector<std::string> kludges;   // before the MSGID ...
    std::string msgid_address;
    std::string said;
  } const kCases[] = {
      {"new netmail", "", {}, {"^AINTL 8:123/45 8:9999/99"}, "8:9999/99", ""},
      {"reply to a point in another zone",
       "",
       {"\x01INTL 8:9999/99 3:633/267", "\x01" "FMPT 5", "\x01MSGID: 3:633/267.5 12345678", "Hi"},
       {"^AINTL 3:633/267 8:9999/99", "^ATOPT 5"},
       "8:9999/99",
       "Sending this reply to 3:633/267.5"},
      {"the board is a point (AREAS.BBS)",
       "Origin\r\n-NODE 8:9999/99.7\r\n",
       {},
       {"^AINTL 8:123/45 8:9999/99", "^AFMPT 7"},
       "8:9999/99.7",
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SelectArea(*s_, 4);
    s_->user.netmail_credits = 2;
    if (!c.areas_bbs.empty()) ASSERT_TRUE(fs_.WriteFile("AREAS.BBS", c.areas_bbs).ok());
    if (c.original.empty()) {
      Run("Mary Jones\rHello\rN\r123\r45\rJust text\r\rS\r", EnterMessage);
    } else {
      const int n = Post(*s_, "Far Point", "John Smith", "Hi", c.original);
      MessageHeader h = Stored(*s_, n);
      // The header supplies the net and node to answer to, 633/267. The zone 3 and the point 5 are
      // found only in the control lines of the original.
      h.orig_net = 633;
      h.orig_node = 267;
      ASSERT_TRUE(Base(*s_).UpdateMessageHeader(AreaTag(*s_), AreaDir(*s_), n, h).ok());
      Run(std::to_string(n) + "\rR\rN\rN\rBack to you\r\rS\rQ\r", ReadLoop);
    }
    const std::string out = Output();
    if (!c.said.empty()) EXPECT_NE(out.find(c.said), std::string::npos) << out;
    const MessageHeader m = Stored(*s_, Highest());
    std::vector<std::string> kludges = KludgesOf(m);
    // One more for the MSGID. It is a minimum because a reply can have a REPLY line after it.
    ASSERT_GE(kludges.size(), c.kludges.size() + 1);
    EXPECT_EQ(std::vector<std::string>(kludges.begin(), kludges.begin() + c.kludges.size()),
              c.kludges);
    // 9 is the length of "^AMSGID: " and the 1 is the blank after the address. The serial is left
    // out since it differs.
    EXPECT_EQ(kludges[c.kludges.size()].substr(0, 9 + c.msgid_address.size() + 1),
              "^AMSGID: " + c.msgid_address + " ");
    // Left in place, the file would give the board a point address in later cases.
    if (!c.areas_bbs.empty()) ASSERT_TRUE(fs_.Remove("AREAS.BBS").ok());
  }
}

TEST_P(EntryTest, ACarbonCopyGetsAMsgidOfItsOwn) {
  const int n = Post(*s_, "John Smith", "All", "Tossed", kTossedLines);
  Run(std::to_string(n) + "\rF\rMary Jones\rQ\r", ReadLoop);
  const std::vector<std::string> copy = AllLines(Stored(*s_, Highest()));
  // The same number of lines: a copy gets no tear or origin line from this board on top of those
  // it already has. The 18 characters compared below are ^A, "MSGID: " and the board's address
  // with its blank.
  ASSERT_EQ(copy.size(), kTossedLines.size());
  // Another serial of this board where the original's MSGID stood; the rest as it was.
  EXPECT_EQ(copy[0].substr(0, 18), "\x01MSGID: 8:9999/99 ");
  EXPECT_NE(copy[0], kTossedLines[0]);
  EXPECT_EQ(std::vector<std::string>(copy.begin() + 1, copy.end()),
            std::vector<std::string>(kTossedLines.begin() + 1, kTossedLines.end()));
}

TEST_P(EntryTest, QuotingLeavesOutTearOriginSeenByAndControlLines) {
  const int n = Post(*s_, "Mary Jones", "John Smith", "Tossed",
                     {"\x01MSGID: 2:250/17 0000002a", "First", "Last words", "",
                      "--- their tosser", " * Origin: Far away (2:250/17)",
                      "SEEN-BY: 250/17 9999/99", "\x01PATH: 250/17"});
  Run(std::to_string(n) + "\rR\rN\rY\rMine\r\rS\rQ\r", ReadLoop);
  std::vector<std::string> text = Text(Stored(*s_, Highest()));
  // Quoted lines can have blanks at the end, which do not matter here.
  for (std::string& line : text) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  const std::vector<std::string> want = {"MJ>First", "MJ>Last words", "", "Mine", "",
                                         "--- Kite-3 BBS v 2.32a",
                                         " * Origin: My Board (8:9999/99)"};
  EXPECT_EQ(text, want);
}

// Runs each EntryTest once per format. The function makes the test names end in Vx or Fido rather
// than in an index.
INSTANTIATE_TEST_SUITE_P(Formats, EntryTest, ::testing::Values(AreaFormat::kVx, AreaFormat::kFido),
                         [](const auto& info) {
                           return info.param == AreaFormat::kVx ? "Vx" : "Fido";
                         });

TEST(EntryTextTest, NamesSubjectsInitialsAndOrigin) {
  struct NameCase {
    const char* in;
    const char* want;
  };
  // The first element names its type so that the type of the list can be deduced. Capitals go to
  // the first two words, a third stays as typed, and "jo" and "x" are left alone.
  for (const NameCase& c : {NameCase{"JOHN SMITH", "John Smith"},
                            {"jo", "jo"},
                            {"mary ann jones", "Mary Ann jones"},
                            {"x", "x"}}) {
    EXPECT_EQ(msgbase::ProperName(c.in), c.want) << c.in;
  }
  // The test for an existing prefix is exact: "RE: " does not count, so it gets another one in
  // front.
  for (const NameCase& c : {NameCase{"Re: Lunch", "Re: Lunch"},
                            {"Lunch", "Re: Lunch"},
                            {"RE: Lunch", "Re: RE: Lunch"}}) {
    EXPECT_EQ(ReplySubject(c.in), c.want) << c.in;
  }
  // The limit includes the prefix: 4 characters of "Re: " and 68 of the 80 typed make 72.
  EXPECT_EQ(ReplySubject(std::string(80, 's')).size(), 72u);
  // Whatever follows the name, in brackets or as an address, gives no initials. The first initial
  // keeps its case and the later ones become capitals, hence "mAJ".
  for (const NameCase& c : {NameCase{"John Smith (A)", "JS>"},
                            {"Bob 1:234/5", "B>"},
                            {"mary ann jones", "mAJ>"},
                            {"Al [sysop]", "A>"}}) {
    EXPECT_EQ(QuoteInitials(c.in), c.want) << c.in;
  }
  HostConfig config;
  // An origin text that already ends in an address is used as it is. Only one without gets the
  // board's address added.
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
  // Both a shorter and a longer name are refused, so neither side may be just the start of the
  // other. The alias counts as well, with or without "(A)", and an empty field names nobody.
  const Case kCases[] = {
      {"John Smith", true}, {"john smith", true}, {"John Smi", false}, {"John Smithers", false},
      {"Jay", true},        {"JAY (A)", true},    {"Ja", false},       {"", false}};
  for (const Case& c : kCases) EXPECT_EQ(NamesCaller(s, c.field), c.names) << c.field;
  // An alias of a single letter is not enough to name the caller, even with "(A)" after it.
  s.user.alias = "J";
  EXPECT_FALSE(NamesCaller(s, "J"));
  EXPECT_FALSE(NamesCaller(s, "J (A)"));
}

}  // namespace
}  // namespace kite::host
