/*
 * Exercises the user-file code against scratch directories and a fake password hasher, comparing
 * whole file contents wherever the format matters. The plain tests cover the UDF text, passwords,
 * the search for a user's number, creation of a new file, the list format and the tag-to-stem
 * mapping. LastreadFixture adds three reader areas and an optional board directory, so its tests
 * can load lastreads, change them in areas_, save, and read the files back. Status lines and host
 * marks are collected in strings that the assertions inspect. Within one test the steps build on
 * each other, because the files left by one step are the input of the next.
 */
#include "reader/user_files.h"

#include <gtest/gtest.h>

#include "msgbase/records/user_record.h"
#include "msgbase/util/bytes.h"
#include "platform/fake/fake_password_hasher.h"
#include "reader/reader_test_util.h"

namespace kite::reader {
namespace {

const char kCreatedUdf[] =
    "JOHN SMITH\r\n"
    "\r\n"
    "Reserved\r\nReserved\r\nReserved\r\n"
    "LASTREAD\r\n"
    "Reserved\r\nReserved\r\n"
    ";\r\n"
    ";xx.UDF files are \"user definition files\". Used to get lastreads, "
    "autologon\r\n"
    ";people, etc.\r\n"
    ";\r\n"
    ";Line 1: User name\r\n"
    ";Line 2: Password (leave blank for no pw required)\r\n"
    ";Line 3: Reserved\r\n"
    ";Line 4: Reserved\r\n"
    ";Line 5: Reserved\r\n"
    ";Line 6: BBS type (KITE3, LASTREAD, etc)\r\n"
    ";\r\n"
    ";\r\n"
    ";if Line 6 is \"KITE3\"\r\n"
    ";Line 7: Path to Kite-3 subdirectory\r\n"
    ";Line 8: Node number of CTL file to load\r\n";

// The name goes in as "John Smith" and must come out as JOHN SMITH, so FormatUdf does the
// upper-casing and callers need not.
TEST(UdfFormat, GoldenTextOfANewFile) {
  UdfFile u;
  u.name = "John Smith";
  u.kind = "LASTREAD";
  EXPECT_EQ(FormatUdf(u), kCreatedUdf);
  UdfFile back = ParseUdf(kCreatedUdf);
  EXPECT_EQ(back.name, "JOHN SMITH");
  EXPECT_EQ(back.Kind(), LastreadKind::kLastreadFile);
  EXPECT_FALSE(back.HasPassword());
}

TEST(UdfFormat, RoundTripsAndKinds) {
  struct Case {
    const char* name;
    UdfFile udf;
    LastreadKind kind;
  } const kCases[] = {
      {"host", {"SYSOP", "", "KITE3", "C:\\KITE3", "2"}, LastreadKind::kKite3},
      {"host, node defaults", {"SYSOP", "", "KITE3", "C:\\KITE3", ""}, LastreadKind::kKite3},
      {"none", {"A B", "", "None", "", ""}, LastreadKind::kNone},
      {"lastread", {"A B", "$A2$x", "LASTREAD", "", ""}, LastreadKind::kLastreadFile},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UdfFile back = ParseUdf(FormatUdf(c.udf));
    EXPECT_EQ(back.Kind(), c.kind);
    EXPECT_EQ(back.name, c.udf.name);
    EXPECT_EQ(back.password, c.udf.password);
    if (c.kind == LastreadKind::kKite3) {
      EXPECT_EQ(back.host_path, c.udf.host_path);
      // FormatUdf supplies the default node, so the file on disk names node 1 explicitly even when
      // the struct left it empty.
      EXPECT_EQ(back.host_node, c.udf.host_node.empty() ? "1" : c.udf.host_node);
    } else {
      EXPECT_EQ(back.host_path, "Reserved");
    }
  }
  // A hand-written file may be short, LF-only and in any letter case.
  UdfFile hand = ParseUdf("sysop\nsecret\n\n\n\nkite3\n/bbs\n");
  EXPECT_EQ(hand.name, "SYSOP");
  EXPECT_EQ(hand.Kind(), LastreadKind::kKite3);
  EXPECT_EQ(hand.host_node, "");
}

TEST(UdfPassword, StoredHashedAndHandWrittenClearTextAccepted) {
  platform::FakePasswordHasher hasher;
  UdfFile u{"JOHN SMITH", HashUdfPassword(hasher, "John Smith", "Secret"), "LASTREAD", "", ""};
  EXPECT_TRUE(u.PasswordIsHashed());
  // Searches for the upper-case form because letter case is ignored; neither the mark nor the hash
  // may carry the password itself.
  EXPECT_EQ(u.password.find("SECRET"), std::string::npos);
  EXPECT_TRUE(CheckUdfPassword(hasher, u, "secret"));
  EXPECT_TRUE(CheckUdfPassword(hasher, u, "SECRET"));
  EXPECT_FALSE(CheckUdfPassword(hasher, u, "secrets"));
  EXPECT_FALSE(CheckUdfPassword(hasher, u, ""));
  // The stored value is the whole line 2 after the round trip.
  EXPECT_TRUE(CheckUdfPassword(hasher, ParseUdf(FormatUdf(u)), "Secret"));

  UdfFile clear{"JOHN SMITH", "Hello", "LASTREAD", "", ""};
  EXPECT_FALSE(clear.PasswordIsHashed());
  EXPECT_TRUE(CheckUdfPassword(hasher, clear, "HELLO"));
  // A clear-text password has to match in full length; the prefix HELL does not open an account
  // whose password is Hello.
  EXPECT_FALSE(CheckUdfPassword(hasher, clear, "HELL"));

  UdfFile none{"X", "", "LASTREAD", "", ""};
  EXPECT_TRUE(CheckUdfPassword(hasher, none, ""));
  // Hashing an empty password gives an empty string and not a hash of nothing, which keeps
  // HasPassword() false for such a user.
  EXPECT_EQ(HashUdfPassword(hasher, "X", ""), "");
}

// An empty directory is a success with both numbers 0. Extension and user name match in any letter
// case, so 7.udf is found for "bob jones".
TEST(UdfSearchTest, FindsTheUserAndTheHighestNumber) {
  ScratchDir dir;
  UdfSearch found;
  ASSERT_TRUE(FindUdf(dir.fs, ".", "ANYONE", &found).ok());
  EXPECT_EQ(found.number, 0);
  EXPECT_EQ(found.highest, 0);
  dir.Write("1.UDF", "alice\r\n");
  dir.Write("7.udf", "Bob Jones\r\n");
  dir.Write("X.UDF", "carol\r\n");
  ASSERT_TRUE(FindUdf(dir.fs, ".", "bob jones", &found).ok());
  EXPECT_EQ(found.number, 7);
  EXPECT_EQ(found.highest, 7);
  // X.UDF does name Carol, but its stem is no number, so it counts neither as a match nor towards
  // highest. The same struct still held 7 from the search before, so FindUdf must also reset
  // number.
  ASSERT_TRUE(FindUdf(dir.fs, ".", "CAROL", &found).ok());
  EXPECT_EQ(found.number, 0);
}

// Starting at 2, the exclusive create fails on the existing file and moves on to 3, leaving the
// content of 2.UDF as it was.
TEST(UdfCreate, TakesTheFirstFreeNumberAndNeverOverwrites) {
  ScratchDir dir;
  dir.Write("2.UDF", "TAKEN\r\n");
  UdfFile u{"NEW ONE", "", "LASTREAD", "", ""};
  Result<int> n = CreateUdf(dir.fs, 2, u);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3);
  EXPECT_EQ(dir.Read("2.UDF"), "TAKEN\r\n");
  EXPECT_EQ(dir.Read("3.UDF"), FormatUdf(u));
  // The search for a free number begins at first and not behind the highest file: 1 is returned
  // although 2 and 3 exist.
  EXPECT_EQ(*CreateUdf(dir.fs, 1, u), 1);
}

TEST(LstFormat, PairsRoundTripAndBadNumbersReadAsZero) {
  std::vector<LstEntry> e = {{"NETMAIL", 0}, {"ECHO1", 57}, {"@RNM ECHO1", 1700000000}};
  EXPECT_EQ(FormatLst(e), "NETMAIL\r\n0\r\nECHO1\r\n57\r\n@RNM ECHO1\r\n1700000000\r\n");
  EXPECT_EQ(ParseLst(FormatLst(e)), e);
  // Three rules in one text: the tag is upper-cased, "12x" is no clean number and reads as 0, and
  // a last tag without a number line is dropped.
  EXPECT_EQ(ParseLst("echo2\n12x\nDANGLING\n"), (std::vector<LstEntry>{{"ECHO2", 0}}));
}

// A board directory with one host user and its area table, and a reader area list.
class LastreadFixture : public ::testing::Test {
 protected:
  // The context holds pointers to fixture members, so a test can change areas_ or settings_
  // directly and the next call sees it. Host marks are joined in call order, "+TAG " for found and
  // "XTAG " for not found.
  void SetUp() override {
    areas_.resize(3);
    areas_[0].tag = "NETMAIL";
    areas_[0].path = "NET";
    areas_[1].tag = "ECHO1";
    areas_[1].path = "E1";
    areas_[2].tag = "LOCAL";
    areas_[2].path = "LOC";
    ctx_.fs = &dir_.fs;
    ctx_.settings = &settings_;
    ctx_.areas = &areas_;
    ctx_.status = [this](std::string_view s) { status_.emplace_back(s); };
    ctx_.host_mark = [this](std::string_view tag, bool found) {
      marks_ += std::string(found ? "+" : "X") + std::string(tag) + " ";
    };
  }

  // Builds a board that knows ECHO1 as area 3 and NETMAIL as area 5 but has no LOCAL. The wanted
  // user is the second record, so code that always took the first would be caught.
  void WriteHost() {
    dir_.Write("BBS/KITE-1.CTL",
               "AREATABLE\r\n"
               "3 ECHO1 Echo_one C:\\E1 E N N 10 0\r\n"
               "5 NETMAIL Net C:\\NET N N N 10 0\r\n"
               "ENDAREATABLE\r\n");
    std::string users;
    for (const char* name : {"SOMEONE", "John Smith"}) {
      msgbase::UserRecord u;
      u.name = name;
      u.last_read[3] = 40;
      // The offset added to the lastread flags the area as ignored. The reader must see plain 9,
      // and saving must put the offset back.
      u.last_read[5] = 9 + msgbase::kIgnoredLastreadOffset;  // NETMAIL is ignored on the board
      std::array<uint8_t, msgbase::kUserRecordSize> b{};
      msgbase::EncodeUserRecord(u, b);
      users.append(reinterpret_cast<char*>(b.data()), b.size());
    }
    dir_.Write("BBS/USERS.KT3", users);
  }

  // Takes the 16-bit little-endian value straight from the file bytes. Records count from 0, and
  // area is the board's own area number, not an index into areas_.
  uint16_t HostLastread(int record, int area) {
    std::string users = dir_.Read("BBS/USERS.KT3");
    auto b = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(users.data()), users.size());
    return msgbase::GetU16LE(
        b, record * msgbase::kUserRecordSize + msgbase::user_layout::LastReadOffset(area));
  }

  ScratchDir dir_;
  ReaderSettings settings_;
  std::vector<ReaderArea> areas_;
  LastreadContext ctx_;
  std::vector<std::string> status_;
  std::string marks_;
};

// The list file is read first and the host record then overrides it: ECHO1 goes from 2 to 40,
// while LOCAL keeps 17 because the board does not carry it.
TEST_F(LastreadFixture, ListFileAndHostRecordLoadAndSave) {
  WriteHost();
  UdfFile udf{"JOHN SMITH", "", "KITE3", "BBS", "1"};
  ASSERT_TRUE(WriteUdf(dir_.fs, 1, udf).ok());
  dir_.Write("1.LST", "ECHO1\r\n2\r\nLOCAL\r\n17\r\nGONE\r\n4\r\n");
  UdfFile loaded;
  ASSERT_TRUE(LoadUserLastreads(ctx_, 1, &loaded).ok());
  EXPECT_EQ(areas_[0].lastread, 9);
  EXPECT_EQ(areas_[1].lastread, 40);  // the host record wins over the list file
  EXPECT_EQ(areas_[2].lastread,
            17);  // the host lacks LOCAL: list-file value kept
  EXPECT_EQ(marks_, "+NETMAIL +ECHO1 XLOCAL ");
  EXPECT_NE(
      std::find(status_.begin(), status_.end(), "Kite-3 User record found. Getting Lastreads"),
      status_.end());

  areas_[1].lastread = 44;
  areas_[2].lastread = 18;
  ASSERT_TRUE(SaveUserLastreads(ctx_, 1).ok());
  EXPECT_EQ(HostLastread(1, 3), 44);
  EXPECT_EQ(HostLastread(1, 5), 9 + msgbase::kIgnoredLastreadOffset);  // still ignored
  EXPECT_EQ(HostLastread(0, 3), 40);  // the other user is untouched
  // The list is rebuilt from areas_ in area order. NETMAIL gains an entry with the value taken
  // from the host, and GONE disappears because no area has that tag.
  EXPECT_EQ(dir_.Read("1.LST"), "NETMAIL\r\n9\r\nECHO1\r\n44\r\nLOCAL\r\n18\r\n");
}

// An unknown host user is no error for load or save. ECHO1 keeps 2 from the list file, and the
// user file of the board must stay identical byte for byte.
TEST_F(LastreadFixture, MissingHostUserKeepsListValuesAndWritesNothingThere) {
  WriteHost();
  std::string before = dir_.Read("BBS/USERS.KT3");
  ASSERT_TRUE(WriteUdf(dir_.fs, 2, {"NOBODY", "", "KITE3", "BBS", "1"}).ok());
  dir_.Write("2.LST", "ECHO1\r\n2\r\n");
  UdfFile loaded;
  ASSERT_TRUE(LoadUserLastreads(ctx_, 2, &loaded).ok());
  EXPECT_EQ(areas_[1].lastread, 2);
  EXPECT_EQ(status_.back(), "User record not found!");
  ASSERT_TRUE(SaveUserLastreads(ctx_, 2).ok());
  EXPECT_EQ(dir_.Read("BBS/USERS.KT3"), before);
}

// Saving gets only the user number, so the kind comes from that user's UDF: number 1 writes
// lastread files, number 2 does not.
TEST_F(LastreadFixture, AreaLastreadFilesOnlyForOpenedAreasAndOnlyForThatKind) {
  ASSERT_TRUE(WriteUdf(dir_.fs, 1, {"A", "", "LASTREAD", "", ""}).ok());
  ASSERT_TRUE(WriteUdf(dir_.fs, 2, {"B", "", "None", "", ""}).ok());
  dir_.Write("E1/LASTREAD", std::string("\x05\x01", 2));
  LoadAreaLastread(dir_.fs, LastreadKind::kNone, &areas_[1]);
  EXPECT_EQ(areas_[1].lastread, 0);
  LoadAreaLastread(dir_.fs, LastreadKind::kLastreadFile, &areas_[1]);
  // The two bytes 05 01 are little-endian: 5 + 1 * 256 = 261. The 262 saved below becomes 06 01.
  EXPECT_EQ(areas_[1].lastread, 261);
  areas_[1].opened = true;
  areas_[1].lastread = 262;
  areas_[2].lastread = 5;  // never opened: no file
  ASSERT_TRUE(SaveUserLastreads(ctx_, 1).ok());
  EXPECT_EQ(dir_.Read("E1/LASTREAD"), std::string("\x06\x01", 2));
  EXPECT_FALSE(dir_.Exists("LOC/LASTREAD"));
  // The area is still marked opened and its value has changed, so only the kind None of user 2
  // keeps the file at 262.
  areas_[1].lastread = 300;
  ASSERT_TRUE(SaveUserLastreads(ctx_, 2).ok());
  EXPECT_EQ(dir_.Read("E1/LASTREAD"), std::string("\x06\x01", 2));
}

// The map has 2000 bytes, or 1000 two-byte entries; the entry for old message k sits at offset 2 *
// (k - 1), low byte first. Message 57 therefore uses bytes 112 and 113, which hold 20.
TEST_F(LastreadFixture, RenumberAppliesEachMapOnceAndLeavesOutsideEntries) {
  settings_.message_path = "MSG\\";
  std::string map(2000, '\0');
  auto put = [&map](int k, int v) {
    map[2 * (k - 1)] = static_cast<char>(v & 0xFF);
    map[2 * (k - 1) + 1] = static_cast<char>(v >> 8);
  };
  put(57, 20);
  put(3, 1);
  dir_.Write("MSG/ECHO1.RNM", map);
  dir_.Write("MSG/E$2.RNM", std::string(100, '\1'));  // damaged: too short
  dir_.Write("1.LST", "ECHO1\r\n57\r\nOTHER\r\n3\r\nE.2\r\n3\r\n");
  dir_.Write("2.LST", "ECHO1\r\n0\r\n");
  dir_.Write("3.LST", "ECHO1\r\n1200\r\n");
  dir_.Write("X.LST", "ECHO1\r\n3\r\n");
  ASSERT_TRUE(RenumberLastreads(dir_.fs, settings_, ctx_.status).ok());
  std::vector<LstEntry> one = ParseLst(dir_.Read("1.LST"));
  // Three area entries plus one applied mark. The damaged map of E.2, found through its stem E$2,
  // is passed over and leaves no mark.
  ASSERT_EQ(one.size(), 4u);
  EXPECT_EQ(one[0].tag, "@RNM ECHO1");
  EXPECT_EQ(one[1], (LstEntry{"ECHO1", 20}));
  EXPECT_EQ(one[2], (LstEntry{"OTHER", 3}));
  EXPECT_EQ(one[3], (LstEntry{"E.2", 3}));
  EXPECT_EQ(ParseLst(dir_.Read("2.LST"))[1], (LstEntry{"ECHO1", 0}));
  // 1200 lies beyond the 1000 entries of the map, so it is kept; the 0 of 2.LST names no message
  // and stays 0.
  EXPECT_EQ(ParseLst(dir_.Read("3.LST"))[1], (LstEntry{"ECHO1", 1200}));
  EXPECT_EQ(dir_.Read("X.LST"), "ECHO1\r\n3\r\n");

  // A second run with the same map changes nothing, even after the user saved.
  std::string after = dir_.Read("1.LST");
  ASSERT_TRUE(RenumberLastreads(dir_.fs, settings_, ctx_.status).ok());
  EXPECT_EQ(dir_.Read("1.LST"), after);
  ASSERT_TRUE(WriteUdf(dir_.fs, 1, {"A", "", "None", "", ""}).ok());
  UdfFile loaded;
  ASSERT_TRUE(LoadUserLastreads(ctx_, 1, &loaded).ok());
  EXPECT_EQ(areas_[1].lastread, 20);
  ASSERT_TRUE(SaveUserLastreads(ctx_, 1).ok());
  ASSERT_TRUE(RenumberLastreads(dir_.fs, settings_, ctx_.status).ok());
  // Saving rebuilds the list, yet the mark must survive, unlike an unknown area tag. With it in
  // front and NETMAIL added, ECHO1 stands at index 2; without it the map would be applied again to
  // 20.
  EXPECT_EQ(ParseLst(dir_.Read("1.LST"))[2], (LstEntry{"ECHO1", 20}));
}

// Only the four separators change; letter case is left alone.
TEST(VxStemTest, SeparatorsBecomeDollars) {
  EXPECT_EQ(VxStem("A.B/C:D\\E"), "A$B$C$D$E");
  EXPECT_EQ(VxStem("Echo1"), "Echo1");
}

}  // namespace
}  // namespace kite::reader
