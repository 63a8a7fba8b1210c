/*
 * Checks how messages kept one file per number are parsed, laid out, renumbered and stored, mainly
 * by seeding raw bytes, calling the function under test and comparing the bytes or fields that
 * result. The fixture gives its tests an in-memory file system with a NET directory. Races, dying
 * writers and a missing rename are played by forwarding file systems that override a few calls and
 * pass the rest to the one underneath, which the test then inspects directly. One test works in a
 * real temporary folder, because it needs hard links.
 */
#include "msgbase/fido/fido_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "msgbase/util/files.h"
#include "platform/fake/forwarding_file_system.h"
#include "platform/fake/mem_file_system.h"
#include "platform/linux/linux_file_system.h"

namespace kite::msgbase {
namespace {

using platform::MemFileSystem;
using ::testing::ElementsAreArray;

// Replacing as many bytes as are put in keeps the length at kFidoMsgHeaderSize, and the zeros left
// behind end both names. A `from` has to stay under 36 characters, where the second name starts.
// Tests pass different names to tell files apart byte by byte.
std::string Header(std::string_view from = "Al") {
  std::string h(kFidoMsgHeaderSize, '\0');
  h.replace(0, from.size(), from);
  h.replace(36, 3, "Bob");
  return h;
}

// Only the first line_count entries count as text; anything in the array after them is left out of
// the comparison.
std::vector<std::string> Lines(const MessageHeader& h) {
  return {h.lines.begin(), h.lines.begin() + h.line_count};
}

// GoogleTest builds a new fixture object for each test, so no message, hint or fault carries over
// from one test to the next.
class FidoMessageTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without the
  // directory.
  void SetUp() override { ASSERT_TRUE(fs_.MakeDir("NET").ok()); }
  // A failed read is recorded with EXPECT because ASSERT cannot be used in a function that returns
  // a value. The caller then compares against "", and a missing file still fails the test even
  // where an empty one is expected.
  std::string File(std::string_view path) {
    auto r = fs_.ReadFile(path);
    EXPECT_TRUE(r.ok()) << r.status().ToString();
    return r.ok() ? *r : "";
  }
  MemFileSystem fs_;
};

// A separator is added only between a non-empty directory and the name, and not doubled when the
// directory already ends in one.
TEST(FidoMessagePathTest, JoinsWithBackslash) {
  EXPECT_EQ(FidoMessagePath("K:\\NET", 17), "K:\\NET\\17.msg");
  EXPECT_EQ(FidoMessagePath("K:\\NET\\", 17), "K:\\NET\\17.msg");
  EXPECT_EQ(FidoMessagePath("", 3), "3.msg");
}

TEST_F(FidoMessageTest, ReadTextCases) {
  std::string hundred(100, 'x');
  // The space is character 70. When the line reaches 79 characters it holds 69 a's, the space and
  // 9 b's; the cut falls at the space, the 9 b's move to the next line and the other 11 join them
  // there.
  std::string wrap70 = std::string(69, 'a') + " " + std::string(20, 'b');
  std::string many;
  // Parsing stops at the CR that ends L98, so L99 to L120 never reach the output and the error
  // text becomes entry 99.
  for (int i = 1; i <= 120; ++i) many += "L" + std::to_string(i) + "\r";
  std::vector<std::string> many_lines;
  for (int i = 1; i <= 98; ++i) many_lines.push_back("L" + std::to_string(i));
  many_lines.push_back(std::string(kFidoTooManyLines));
  // Each text follows a valid header. The two cases around column 60 fix the boundary: a space as
  // character 60 does not count as past it, so the line is cut hard at 79 (59 a's, the space, 19
  // b's) and 11 b's are left, while a space at 70 is used for the wrap.
  struct Case {
    const char* name;
    std::string text;  // after the header
    std::vector<std::string> lines;
  } const kCases[] = {
      {"header only", "", {""}},
      {"CR LF and NUL", std::string("A\r\nB\r\0", 6), {"A", "B"}},
      {"an empty last line written is kept", "A\r\r", {"A", ""}},
      {"a CR right after a wrap ends the wrapped line",
       std::string(79, 'x') + "\ry\r", {std::string(79, 'x'), "y"}},
      {"no space past column 60: hard cut", hundred, {std::string(79, 'x'), std::string(21, 'x')}},
      {"last space at column 70", wrap70, {std::string(69, 'a'), std::string(20, 'b')}},
      {"space at column 60 is too early",
       std::string(59, 'a') + " " + std::string(30, 'b'),
       {std::string(59, 'a') + " " + std::string(19, 'b'), std::string(11, 'b')}},
      {"soft CR and LF skipped", "Hel\x8Dlo\n\r", {"Hello"}},
      {"text stops at the first NUL", std::string("one\0two\r", 8), {"one"}},
      {"120 lines give 98 and the error line", many, many_lines},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fs_.WriteFile("NET\\1.MSG", Header() + c.text).ok());
    MessageHeader h;
    ASSERT_TRUE(ReadFidoMessage(fs_, "NET\\1.msg", &h).ok());
    EXPECT_EQ(h.from, "Al");
    EXPECT_EQ(h.to, "Bob");
    EXPECT_THAT(Lines(h), ElementsAreArray(c.lines));
    for (int i = 0; i < h.line_count; ++i) {
      EXPECT_EQ(h.lines[i].find('\r'), std::string::npos);
      EXPECT_LE(h.lines[i].size(), kMaxLineLength);
    }
  }
}

TEST_F(FidoMessageTest, WritingBackWhatWasReadGivesTheSameText) {
  // Each line written back with a hard line end, as an editor saves them.
  const std::string kTexts[] = {
      "\x01MSGID: 2:250/17 0000002a\rHello\r\r--- tear\r * Origin: x (2:250/17)\rSEEN-BY: 250/17\r",
      "one\rtwo\r\r",
      std::string(79, 'x') + "\rafter a full line\r",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    // The closing NUL is needed for the comparison, since the writer puts exactly one after the
    // text.
    ASSERT_TRUE(fs_.WriteFile("NET\\1.MSG", Header() + text + std::string(1, '\0')).ok());
    const std::string before = File("NET\\1.MSG");
    // The second round reads what the first one wrote, so a text that grows with each save is
    // caught as well as one altered by the first.
    for (int round = 0; round < 2; ++round) {
      MessageHeader h;
      ASSERT_TRUE(ReadFidoMessage(fs_, "NET\\1.msg", &h).ok());
      // Lines come back without their CR, and the writer puts a space after a line that does not
      // end in one, so without this the hard line ends would turn into spaces.
      for (int i = 0; i < h.line_count; ++i) h.lines[i] += '\r';
      ASSERT_TRUE(WriteFidoMessage(fs_, "NET\\1.msg", h).ok());
      // Only the text is compared: the writer sets times read to 1, where the seeded header has
      // zeros.
      EXPECT_EQ(File("NET\\1.MSG").substr(kFidoMsgHeaderSize), before.substr(kFidoMsgHeaderSize));
    }
  }
}

TEST_F(FidoMessageTest, MissingOrShortFilesReadAsDeleted) {
  // 100 bytes is less than a header, as in a file still being created. The other two paths cover a
  // missing file and a missing directory.
  ASSERT_TRUE(fs_.WriteFile("NET\\2.msg", Header().substr(0, 100)).ok());
  for (const char* path : {"NET\\1.msg", "NET\\2.msg", "NOPE\\1.msg"}) {
    SCOPED_TRACE(path);
    MessageHeader h;
    // A value other than 0 shows that the read itself resets the count.
    h.line_count = 5;
    ASSERT_TRUE(ReadFidoMessage(fs_, path, &h).ok());
    EXPECT_EQ(h.from, "DELETED");
    EXPECT_EQ(h.line_count, 0);
    // Overwritten so that the second function has to set the deleted name on its own.
    h.from = "x";
    ASSERT_TRUE(ReadFidoHeader(fs_, path, &h).ok());
    EXPECT_EQ(h.from, "DELETED");
  }
}

TEST_F(FidoMessageTest, WriteLayout) {
  MessageHeader in;
  in.from = "Al";
  in.to = "Bo";
  // One character more than fits: the field at offset 72 is 72 bytes long and its last byte stays
  // NUL, so 71 survive.
  in.subject = std::string(72, 's');
  in.date = "22 Dec 26  01:02:03";
  in.lines[0] = "Hello";
  in.lines[1] = "world\r";
  in.line_count = 2;
  in.attribute = attr::kLocal;
  ASSERT_TRUE(WriteFidoMessage(fs_, "NET\\5.msg", in).ok());
  std::string file = File("NET\\5.MSG");
  // The 13 bytes are "Hello" (5), the space standing for its missing CR (1), "world" with its CR
  // (6) and the NUL (1).
  ASSERT_EQ(file.size(), kFidoMsgHeaderSize + 13);
  EXPECT_EQ(file.substr(kFidoMsgHeaderSize), std::string("Hello world\r\0", 13));
  EXPECT_EQ(file.substr(72, 72), std::string(71, 's') + '\0');
  EXPECT_EQ(file.substr(164, 2), std::string("\x01\x00", 2));  // times read 1

  MessageHeader out;
  ASSERT_TRUE(ReadFidoMessage(fs_, "NET\\5.msg", &out).ok());
  EXPECT_EQ(out.subject, std::string(71, 's'));
  EXPECT_EQ(out.attribute, attr::kLocal);
  EXPECT_THAT(Lines(out), ElementsAreArray({"Hello world"}));

  // An empty line counts as not ending in CR; no lines is just the NUL.
  in.lines[0] = "";
  // The second line is still in the array, but the count of 1 keeps it out of the file.
  in.line_count = 1;
  ASSERT_TRUE(WriteFidoMessage(fs_, "NET\\5.msg", in).ok());
  EXPECT_EQ(File("NET\\5.msg").substr(kFidoMsgHeaderSize), std::string(" \0", 2));
  in.line_count = 0;
  ASSERT_TRUE(WriteFidoMessage(fs_, "NET\\5.msg", in).ok());
  EXPECT_EQ(File("NET\\5.msg").size(), kFidoMsgHeaderSize + 1);
}

TEST_F(FidoMessageTest, RawMessageTakesTextUpToItsFirstNul) {
  MessageHeader in;
  in.from = "Tosser";
  // The length is passed because a plain literal would end at the inner NUL, and the bytes after
  // that NUL are what the writer has to drop.
  const std::string text("line\r\x01PATH: 1/1\r\0garbage", 23);
  ASSERT_TRUE(WriteFidoRawMessage(fs_, "NET\\9.msg", in, text).ok());
  EXPECT_EQ(File("NET\\9.msg").substr(kFidoMsgHeaderSize),
            std::string("line\r\x01PATH: 1/1\r\0", 17));
  ASSERT_TRUE(WriteFidoRawMessage(fs_, "NET\\9.msg", in, "no nul").ok());
  // A text without a NUL is taken whole and gets one: 6 characters and the NUL make 7.
  EXPECT_EQ(File("NET\\9.msg").substr(kFidoMsgHeaderSize), std::string("no nul\0", 7));
}

TEST_F(FidoMessageTest, UpdateHeaderLeavesTheText) {
  std::string original = Header() + std::string("text\r\0", 6);
  original[176] = 2;  // a zone written by other software
  ASSERT_TRUE(fs_.WriteFile("NET\\3.msg", original).ok());
  MessageHeader in;
  in.from = "New";
  in.subject = "Changed";
  // The new header is built from `in` alone and replaces the old one whole; it is not merged with
  // the fields already in the file.
  ASSERT_TRUE(UpdateFidoHeader(fs_, "NET\\3.MSG", in).ok());
  std::string file = File("NET\\3.msg");
  EXPECT_EQ(file.size(), original.size());
  EXPECT_EQ(file.substr(kFidoMsgHeaderSize), original.substr(kFidoMsgHeaderSize));
  MessageHeader out;
  ASSERT_TRUE(ReadFidoHeader(fs_, "NET\\3.msg", &out).ok());
  EXPECT_EQ(out.from, "New");
  EXPECT_EQ(out.subject, "Changed");
  EXPECT_EQ(out.line_count, 0);

  // Empty text: the length stays.
  ASSERT_TRUE(fs_.WriteFile("NET\\4.msg", Header()).ok());
  // A file that is nothing but a header stays that long, because a header update adds no closing
  // NUL.
  ASSERT_TRUE(UpdateFidoHeader(fs_, "NET\\4.msg", in).ok());
  EXPECT_EQ(File("NET\\4.msg").size(), kFidoMsgHeaderSize);
  // The update opens existing files only, so a wrong number gives NotFound and does not leave a
  // new file behind.
  EXPECT_TRUE(UpdateFidoHeader(fs_, "NET\\8.msg", in).IsNotFound());
  EXPECT_FALSE(fs_.Exists("NET\\8.msg"));
}

TEST_F(FidoMessageTest, HighestNumber) {
  auto highest = HighestFidoMessage(fs_, "NET");
  ASSERT_TRUE(highest.ok());
  EXPECT_EQ(*highest, 0);
  // Only 1 and 7 count. The pattern leaves out readme.txt, 0 is not positive, "abc" has no digits,
  // "12a" has a rest after its digits, and 99999999999 does not fit in an int32_t.
  for (const char* name :
       {"1.msg", "7.MSG", "readme.txt", "0.msg", "abc.msg", "12a.msg", "99999999999.msg"}) {
    ASSERT_TRUE(fs_.WriteFile(std::string("NET\\") + name, Header()).ok());
  }
  highest = HighestFidoMessage(fs_, "NET");
  ASSERT_TRUE(highest.ok());
  EXPECT_EQ(*highest, 7);
  // A directory that does not exist gives 0, the same as an empty one, and not an error.
  highest = HighestFidoMessage(fs_, "MISSING");
  ASSERT_TRUE(highest.ok());
  EXPECT_EQ(*highest, 0);
}

// Plays another writer that creates `hidden` right after this one listed the
// directory: the listing does not show it, the create finds it.
class LateCreateFs : public platform::ForwardingFileSystem {
 public:
  LateCreateFs(platform::FileSystem& base, std::string hidden)
      : ForwardingFileSystem(base), hidden_(hidden) {}
  // The entry is dropped from the result only; the file itself stays, so looking it up by name or
  // taking its number still meets it.
  Status List(std::string_view dir, std::string_view pattern,
              std::vector<platform::DirEntry>* out) override {
    Status s = base().List(dir, pattern, out);
    // Names are compared exactly, so `hidden` has to be spelled as the file was stored, extension
    // case included.
    std::erase_if(*out, [&](const platform::DirEntry& e) { return e.name == hidden_; });
    return s;
  }

 private:
  std::string hidden_;
};

TEST_F(FidoMessageTest, NewMessageTakesTheNextFreeNumber) {
  ASSERT_TRUE(fs_.WriteFile("NET\\4.msg", Header()).ok());
  MessageHeader in;
  in.from = "Al";
  in.lines[0] = "hi\r";
  in.line_count = 1;
  auto n = WriteNewFidoMessage(fs_, "NET", in);
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  // With no hint file yet the number comes from the listing, 4 + 1, and the store leaves 5 in a
  // new hint file.
  EXPECT_EQ(*n, 5);

  const std::string theirs = Header("Theirs");
  ASSERT_TRUE(fs_.WriteFile("NET\\6.MSG", theirs).ok());
  LateCreateFs racing(fs_, "6.MSG");
  n = WriteNewFidoMessage(racing, "NET", in);
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  // The hint of 5 holds because 5.msg exists, and 6 is found taken under its upper-case extension,
  // so 7 is the next free number.
  EXPECT_EQ(*n, 7);
  EXPECT_EQ(File("NET\\6.msg"), theirs);
  MessageHeader out;
  ASSERT_TRUE(ReadFidoMessage(fs_, FidoMessagePath("NET", 7), &out).ok());
  EXPECT_THAT(Lines(out), ElementsAreArray({"hi"}));
}

// Lowest byte first, as the hint file stores it: 3 gives 03 00 00 00, and 70000 (0x11170) gives 70
// 11 01 00.
std::string HintBytes(uint32_t n) {
  std::string s(kFidoHintSize, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(n >> (8 * i));
  return s;
}

// Directory states a new message meets: the number it gets, the files already
// there untouched, and the hint left for the next writer.
TEST_F(FidoMessageTest, NewNumbersThroughTheHint) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string hint;  // bytes of the hint file; "-": none
    int32_t want;
    int32_t highest;  // HighestFidoMessageHinted before the write
  };
  // For the gap case, hint 3 finds 4 free, 5 taken, 6 free and 7 taken, each hit restarting the
  // count of misses, then 8 to 11 free, so the top is 7. In the last case 2 to 5 are free, which
  // ends the search before 20 is reached. A hint whose message is gone, or of fewer than 4 bytes,
  // falls back to the listing.
  const Case cases[] = {
      {"no hint: the directory is listed", {"1.msg", "2.msg", "3.msg"}, "-", 4, 3},
      {"a hint of the highest", {"1.msg", "2.msg", "3.msg"}, HintBytes(3), 4, 3},
      {"others added above the hint", {"3.msg", "4.msg", "5.MSG"}, HintBytes(3), 6, 5},
      {"a gap above the hint", {"3.msg", "5.msg", "7.Msg"}, HintBytes(3), 8, 7},
      {"the hint's message was deleted", {"1.msg", "2.msg"}, HintBytes(9), 3, 2},
      {"a damaged hint", {"1.msg", "7.msg"}, "\x07", 8, 7},
      {"a hint past the last number", {"2.msg"}, HintBytes(70000), 3, 2},
      {"upper-case names", {"1.MSG", "2.MSG"}, HintBytes(2), 3, 2},
      // Another program's message far above all others is not seen through the
      // hint; the number given may lie below it, but nothing is written over.
      {"far above the hint", {"1.msg", "20.msg"}, HintBytes(1), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file system for each case, since the store writes the hint file and adds a message
    // that the next case must not see.
    MemFileSystem fs;
    ASSERT_TRUE(fs.MakeDir("NET").ok());
    // Each file carries its own name as sender, so the check after the store notices one that was
    // overwritten or swapped.
    for (const std::string& f : c.files) ASSERT_TRUE(fs.WriteFile("NET\\" + f, Header(f)).ok());
    if (c.hint != "-") ASSERT_TRUE(fs.WriteFile("NET\\HIGHMSG.DAT", c.hint).ok());
    // Asked before the store, which adds a message and changes the hint. The lookup opens the hint
    // file for reading only and so leaves the case as it was set up.
    auto highest = HighestFidoMessageHinted(fs, "NET");
    ASSERT_TRUE(highest.ok());
    EXPECT_EQ(*highest, c.highest);
    MessageHeader in;
    in.from = "Ours";
    auto n = WriteNewFidoMessage(fs, "NET", in);
    ASSERT_TRUE(n.ok()) << n.status().ToString();
    EXPECT_EQ(*n, c.want);
    for (const std::string& f : c.files) EXPECT_EQ(*fs.ReadFile("NET\\" + f), Header(f)) << f;
    MessageHeader out;
    ASSERT_TRUE(ReadFidoHeader(fs, FidoMessagePath("NET", *n), &out).ok());
    EXPECT_EQ(out.from, "Ours");
    // The hint follows the number just given, even downwards: the stale 9 becomes 3.
    EXPECT_EQ(*fs.ReadFile("NET\\HIGHMSG.DAT"), HintBytes(c.want));
  }
}

// A number another program holds in other letter case is never used again, also
// when it appears between the look above the hint and the create.
TEST_F(FidoMessageTest, ANumberTakenInOtherCaseIsPassedOver) {
  ASSERT_TRUE(fs_.WriteFile("NET\\1.msg", Header()).ok());
  ASSERT_TRUE(fs_.WriteFile("NET\\HIGHMSG.DAT", HintBytes(1)).ok());
  class TwinAfterLookFs : public platform::ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // The first exclusive create is for the temporary file and comes after the numbers above the
    // hint were looked at. 2.MSG therefore appears when 2 has already been judged free, and only
    // the checks around the rename can notice it.
    Result<std::unique_ptr<platform::File>> CreateNewAsWritten(std::string_view path) override {
      // Once only: the twin is made with kCreateNew, which would fail if it were tried a second
      // time.
      if (!made_) {
        made_ = true;
        EXPECT_TRUE(
            base()
                .Open("NET\\2.MSG", platform::Access::kReadWrite, platform::Create::kCreateNew)
                .ok());
      }
      return base().CreateNewAsWritten(path);
    }

   private:
    bool made_ = false;
  } racing(fs_);
  MessageHeader in;
  in.from = "Ours";
  auto n = WriteNewFidoMessage(racing, "NET", in);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3);
  // File also fails when there is nothing to read, so this shows that the twin still exists and
  // that nothing was written into it.
  EXPECT_EQ(File("NET\\2.MSG"), "");
  EXPECT_FALSE(fs_.ExistsAsWritten("NET\\2.msg"));
}

TEST_F(FidoMessageTest, NewMessageWriteFailureLeavesNoFile) {
  MessageHeader in;
  in.from = "Al";
  fs_.FailAfter(1, MemFileSystem::Fault::kDiskFull);
  EXPECT_FALSE(WriteNewFidoMessage(fs_, "NET", in).ok());
  // Lifted before looking, so that the check sees what the store left behind and not the fault.
  fs_.ClearFault();
  EXPECT_FALSE(fs_.Exists("NET\\1.msg"));
}

// Playing a writer that dies (kill -9, a power cut) at one step of storing a
// message: every call that changes the disk is a step; at step `kill_at` the
// writer is gone before the call does anything, except that a write gets
// half its bytes down first. The hint file can be made one nobody may open.
struct Killed {};
// Death is an exception and not a Status, so the error branches that would remove the temporary
// file do not run; only destructors do, closing files and locks much as the end of a process
// would. Calls on the file system and on the files it opened share one step count.
class KillingFs : public platform::ForwardingFileSystem {
 public:
  KillingFs(platform::FileSystem& base, int kill_at, bool hint_refused)
      : ForwardingFileSystem(base), kill_at_(kill_at), hint_refused_(hint_refused) {}
  // True for exactly one step. The count is 1 at the first call, so a kill_at of 0 is never met
  // and that writer survives.
  bool Dies() { return ++steps_ == kill_at_; }
  void Step() {
    if (Dies()) throw Killed{};
  }

  Result<std::unique_ptr<platform::File>> Open(std::string_view path, platform::Access access,
                                               platform::Create create) override {
    // Refusing this one name sends the store down its path without a hint: no lock, the number
    // from a listing, and a numbered temporary name.
    if (hint_refused_ && std::string_view(path).ends_with(kFidoHintFile)) {
      return Status::IOError(std::string(path), 13);
    }
    // Opening an existing file changes nothing on disk and is not a step. Open-or-create counts
    // even when the file is already there.
    if (create != platform::Create::kOpenExisting) Step();
    return Wrap(base().Open(path, access, create));
  }
  Result<std::unique_ptr<platform::File>> CreateNewAsWritten(std::string_view path) override {
    Step();
    return Wrap(base().CreateNewAsWritten(path));
  }
  Status Remove(std::string_view path) override {
    Step();
    return base().Remove(path);
  }
  Status Rename(std::string_view from, std::string_view to) override {
    Step();
    return base().Rename(from, to);
  }
  Status RenameNoReplace(std::string_view from, std::string_view to) override {
    Step();
    return base().RenameNoReplace(from, to);
  }

 private:
  class KillingFile : public platform::ForwardingFile {
   public:
    KillingFile(std::unique_ptr<platform::File> f, KillingFs& fs)
        : ForwardingFile(std::move(f)), fs_(fs) {}
    Status WriteAt(uint64_t off, std::span<const uint8_t> src) override {
      // Half of the 206-byte message is 103 bytes, less than a header, so a number given to the
      // file at this point would show up as a broken message.
      if (fs_.Dies()) {
        (void)ForwardingFile::WriteAt(off, src.first(src.size() / 2));
        throw Killed{};
      }
      return ForwardingFile::WriteAt(off, src);
    }
    Status Truncate(uint64_t size) override {
      fs_.Step();
      return ForwardingFile::Truncate(size);
    }
    Status Sync() override {
      fs_.Step();
      return ForwardingFile::Sync();
    }

   private:
    KillingFs& fs_;
  };
  // Files have to be wrapped too, or their writes, cuts and syncs would escape the step count.
  // Errors pass through unchanged.
  Result<std::unique_ptr<platform::File>> Wrap(Result<std::unique_ptr<platform::File>> f) {
    if (!f.ok()) return f.status();
    return std::unique_ptr<platform::File>(new KillingFile(std::move(f.value()), *this));
  }

  int steps_ = 0;
  const int kill_at_;
  const bool hint_refused_;
};

// A writer killed at any step leaves no empty or partial "<n>.msg": each
// message file there is an old one or the whole new one, and the next
// writer stores its message under the next number. Under the hint's lock
// the dead writer's file is cleared away by the next one.
TEST_F(FidoMessageTest, AWriterKilledAtAnyStepLeavesNoBrokenMessage) {
  MessageHeader in;
  in.from = "Ours";
  in.lines[0] = "the whole text\r";
  in.line_count = 1;
  MemFileSystem clean;
  ASSERT_TRUE(clean.MakeDir("NET").ok());
  // The stored bytes do not depend on the number, so this copy, stored as 1.msg, can be compared
  // with 3.msg further down.
  ASSERT_TRUE(WriteNewFidoMessage(clean, "NET", in).ok());
  const std::string whole = *clean.ReadFile("NET\\1.msg");
  for (const bool hint_refused : {false, true}) {
    bool finished = false;
    // Runs until a store outlives its kill step, so the number of steps need not be known. With
    // the hint there are seven (open hint, remove, create, write, sync, rename, write hint) and
    // pass 8 finishes; without it there are four and pass 5 finishes.
    for (int kill_at = 1; !finished; ++kill_at) {
      SCOPED_TRACE((hint_refused ? "no hint, killed at step " : "killed at step ") +
                   std::to_string(kill_at));
      MemFileSystem fs;
      ASSERT_TRUE(fs.WriteFile("NET\\1.msg", Header("Old one")).ok());
      ASSERT_TRUE(fs.WriteFile("NET\\2.msg", Header("Old two")).ok());
      if (!hint_refused) ASSERT_TRUE(fs.WriteFile("NET\\HIGHMSG.DAT", HintBytes(2)).ok());
      KillingFs dying(fs, kill_at, hint_refused);
      try {
        auto n = WriteNewFidoMessage(dying, "NET", in);
        ASSERT_TRUE(n.ok()) << n.status().ToString();
        EXPECT_EQ(*n, 3);
        finished = true;
      } catch (const Killed&) {
      }
      std::vector<platform::DirEntry> files;
      // Listed on the underlying file system after killed and finished passes alike. The pattern
      // does not match the temporary names, so 3.msg shows up only once the rename has happened.
      ASSERT_TRUE(fs.List("NET", "*.MSG", &files).ok());
      for (const platform::DirEntry& e : files) {
        const std::string text = *fs.ReadFile("NET\\" + e.name);
        if (e.name == "3.msg") {
          EXPECT_EQ(text, whole);
        } else {
          EXPECT_EQ(text, Header(e.name == "1.msg" ? "Old one" : "Old two")) << e.name;
        }
      }
      if (finished) continue;
      // The writer after it, on a file system that works.
      KillingFs next(fs, 0, hint_refused);
      auto n = WriteNewFidoMessage(next, "NET", in);
      ASSERT_TRUE(n.ok()) << n.status().ToString();
      EXPECT_EQ(*fs.ReadFile(FidoMessagePath("NET", *n)), whole);
      // The next writer gets 3 if the first died before its rename, and 4 if it died writing the
      // hint, when its message was already stored; that 3.msg then has to be whole.
      for (int32_t i = 3; i < *n; ++i) EXPECT_EQ(*fs.ReadFile(FidoMessagePath("NET", i)), whole);
      // Checked only with the hint, because without it a dead writer's numbered temporary file
      // stays where it is.
      if (!hint_refused) EXPECT_FALSE(fs.Exists(std::string("NET\\") + std::string(kFidoNewFile)));
    }
  }
}

// Where the file system cannot rename without replacing, the number is taken
// by exclusive create, as before, and nothing is written over.
TEST_F(FidoMessageTest, WithoutARenameThatKeepsNamesTheNumberIsCreated) {
  class NoRenameFs : public platform::ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // This answer makes the store drop its temporary file and start again by exclusive create at
    // the number it was trying, here 2, so no number is skipped.
    Status RenameNoReplace(std::string_view, std::string_view) override {
      return Status::NotSupported("no such rename");
    }
  } fs(fs_);
  ASSERT_TRUE(fs_.WriteFile("NET\\1.msg", Header("Old one")).ok());
  MessageHeader in;
  in.from = "Ours";
  auto n = WriteNewFidoMessage(fs, "NET", in);
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(File("NET\\1.msg"), Header("Old one"));
  MessageHeader out;
  ASSERT_TRUE(ReadFidoHeader(fs_, FidoMessagePath("NET", 2), &out).ok());
  EXPECT_EQ(out.from, "Ours");
  EXPECT_FALSE(fs_.Exists(std::string("NET\\") + std::string(kFidoNewFile)));
}

// In a real folder: a dead writer's file is cleared away, also when it is a
// second name of a stored message (the link a file system without the
// rename gives), whose text stays as it was.
TEST(FidoMessageLinuxTest, ADeadWritersFileIsRemovedNotCut) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kite-fido-new-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so tmpl holds the real folder name only after
  // this call.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir(tmpl);
  platform::DriveMap map;
  // Maps the empty directory name used below to the temporary folder, where std::filesystem
  // reaches the same files.
  map.board_dir = tmpl;
  platform::LinuxFileSystem fs(map);
  MessageHeader in;
  in.from = "Ours";
  in.lines[0] = "text\r";
  in.line_count = 1;
  ASSERT_EQ(*WriteNewFidoMessage(fs, "", in), 1);
  // Both names now belong to one file, so cutting or writing through the temporary name would
  // change 1.msg as well, while removing it takes away just the name.
  std::filesystem::create_hard_link(dir / "1.msg", dir / kFidoNewFile);
  const std::string first = *ReadWholeFile(fs, "1.msg");
  ASSERT_EQ(*WriteNewFidoMessage(fs, "", in), 2);
  EXPECT_EQ(*ReadWholeFile(fs, "1.msg"), first);
  // The same message was stored twice, so the second file has to equal the first.
  EXPECT_EQ(*ReadWholeFile(fs, "2.msg"), first);
  EXPECT_FALSE(std::filesystem::exists(dir / kFidoNewFile));
  std::filesystem::remove_all(dir);
}

TEST_F(FidoMessageTest, Lastread) {
  EXPECT_TRUE(ReadFidoLastread(fs_, "NET").status().IsNotFound());
  // Only the first two bytes are read, low byte first: 34 12 gives 0x1234 and the third byte is
  // ignored.
  ASSERT_TRUE(fs_.WriteFile("NET\\Lastread", std::string("\x34\x12\x99", 3)).ok());
  auto n = ReadFidoLastread(fs_, "NET");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0x1234);
  ASSERT_TRUE(WriteFidoLastread(fs_, "NET", 513).ok());
  // 513 is 0x0201, stored as 01 02. The file had 3 bytes before, so this also shows that the old
  // tail is cut off.
  EXPECT_EQ(File("NET\\lastread"), std::string("\x01\x02", 2));
  // One byte is half a number; it is reported as Corruption and not read as a small value.
  ASSERT_TRUE(fs_.TruncateTo("NET\\lastread", 1).ok());
  EXPECT_TRUE(ReadFidoLastread(fs_, "NET").status().IsCorruption());
}

}  // namespace
}  // namespace kite::msgbase
