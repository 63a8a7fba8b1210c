/*
 * Pins the stored bytes of a catalog record and the rules of name and date searches. The expected
 * bytes are set by hand at literal offsets, not through catalog_layout, so a shifted field fails
 * even if encoding and decoding still agree with each other. The search tests run tables of cases
 * through one check each.
 */
#include "msgbase/records/catalog_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kite::msgbase {
namespace {

TEST(CatalogRecordTest, GoldenBytes) {
  CatalogRecord r;
  r.name = "KITEDOC";
  r.extension = "ZIP";
  r.uploader = "BOARD SYSOP";
  // Four different bytes, so that a wrong byte order shows.
  r.size = 0x01020304;
  r.date = "122526";
  r.area = 2;
  r.description = "Docs";
  r.downloads = 255;

  std::array<uint8_t, kCatalogRecordSize> b{};
  EncodeCatalogRecord(r, b);
  std::array<uint8_t, kCatalogRecordSize> want{};
  // Writes a length byte and then the text, leaving the rest of the field zero: "ZIP" at 9 sets
  // byte 9 to 3 and bytes 10 to 12 to the letters.
  const auto put = [&](size_t off, std::string_view s) {
    want[off] = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i) want[off + 1 + i] = static_cast<uint8_t>(s[i]);
  };
  put(0, "KITEDOC");
  put(9, "ZIP");
  put(13, "BOARD SYSOP");
  want[39] = 0x04, want[40] = 0x03, want[41] = 0x02, want[42] = 0x01;
  put(43, "122526");
  want[50] = 2;
  put(51, "Docs");
  want[102] = 255;
  EXPECT_EQ(b, want);
  // Equality holds because every text here fits its field; longer ones come back cut.
  EXPECT_EQ(DecodeCatalogRecord(b), r);
}

TEST(CatalogRecordTest, PlaceholderIsNothingAndZeros) {
  std::array<uint8_t, kCatalogRecordSize> b{};
  // Filled with a nonzero value so that any byte the encoder leaves unwritten stands out against
  // the zeros wanted.
  b.fill(0xAA);
  EncodeCatalogRecord(CatalogPlaceholder(), b);
  std::array<uint8_t, kCatalogRecordSize> want{};
  want[0] = 7;
  for (size_t i = 0; i < 7; ++i) want[1 + i] = static_cast<uint8_t>("Nothing"[i]);
  EXPECT_EQ(b, want);
}

TEST(CatalogRecordTest, LongValuesAreCutAndOverlongLengthsClipped) {
  CatalogRecord r;
  r.name = "ABCDEFGHIJ";
  r.extension = "TEXT";
  r.description = std::string(60, 'd');
  // Checks that the sign survives the four stored bytes.
  r.size = -1;
  std::array<uint8_t, kCatalogRecordSize> b{};
  EncodeCatalogRecord(r, b);
  CatalogRecord back = DecodeCatalogRecord(b);
  EXPECT_EQ(back.name, "ABCDEFGH");
  EXPECT_EQ(back.extension, "TEX");
  EXPECT_EQ(back.description, std::string(50, 'd'));
  EXPECT_EQ(back.size, -1);
  b[catalog_layout::kExtension] = 200;  // a hostile length byte stays in its field
  EXPECT_EQ(DecodeCatalogRecord(b).extension, "TEX");
}

TEST(CatalogRecordTest, MatchFileName) {
  struct Case {
    const char* candidate;
    const char* pattern;
    bool match;
  } cases[] = {
      {"FOO.ZIP", "*.ZIP", true},   {"FOO.ZI", "*.ZIP", false}, {"FOO.", "F?O", true},
      {"FAO.", "F?O", true},        {"FOOD.", "F?O", false},    {"FOO.TXT", "FOO", false},
      {"FOO.", "FOO", true},        {"FOO.TXT", "*.*", true},   {"FOO.", "*.*", true},
      {"FOOBAR.TXT", "FOO*.T*", true}, {"FOBAR.TXT", "FOO*.*", false},
      {"FOO.TXT", "FOO.TXT", true}, {"FOO.TXT", "FOO.TX?", true}, {"FO.TXT", "FOO.TXT", false},
      {"", "", false},              {"A.B", "", false},
  };
  for (const Case& c : cases) {
    // Names the failing pair, since all cases share one EXPECT line.
    SCOPED_TRACE(std::string(c.candidate) + " ~ " + c.pattern);
    EXPECT_EQ(MatchFileName(c.candidate, c.pattern), c.match);
  }
}

// Each pair around a boundary is tried both ways or with a day that text order would get wrong;
// short or empty dates must answer yes from either side.
TEST(CatalogRecordTest, DatesCompareAsRealDaysAcross2000) {
  struct Case {
    const char* a;
    const char* b;
    bool on_or_after;
  } cases[] = {
      {"010100", "123199", true},   // 2000 after 1999
      {"123199", "010100", false},
      {"030124", "022924", true},   // leap day 2024
      {"022924", "030124", false},
      {"122526", "122526", true},   // the same day counts
      {"010180", "123179", false},  // 1980 before 2079
      {"", "122526", true},         // an empty date selects every file
      {"12252", "122526", true},
      {"122526", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CatalogDateOnOrAfter(c.a, c.b), c.on_or_after);
  }
}

}  // namespace
}  // namespace kite::msgbase
