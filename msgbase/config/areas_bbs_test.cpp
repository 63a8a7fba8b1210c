/*
 * Runs the area list parser over small in-memory texts and compares the resulting options, area
 * rows and lookups. Parse wraps the plain call, the hook test calls ParseAreasBbs itself, and the
 * split test goes straight to SplitAreasBbsLine. The texts given to the parser carry an origin
 * line ahead of their settings, because the parser would otherwise take the first setting as the
 * origin.
 */
#include "msgbase/config/areas_bbs.h"

#include <gtest/gtest.h>

namespace kite::msgbase {
namespace {

AreasBbs Parse(std::string_view text) {
  AreasBbs a;
  ParseAreasBbs(text, &a);
  return a;
}

TEST(AreasBbsTest, OriginCommentsAndDirectoryOptions) {
  AreasBbs a = Parse(
      "; leading comment\r\n"
      "My Board origin line\r\n"
      "-MESSAGEPATH c:\\vx\r\n"
      "-netmail  C:\\NET\\\r\n"
      "-TEMPPATH\r\n"
      "; -INPACKETPATH x:\\ignored\r\n"
      "-OUTBOUND /var/spool/binkd/out\r\n");
  EXPECT_EQ(a.origin, "My Board origin line");
  // This value gains a closing backslash; the -netmail value below already ends in one and gets no
  // second.
  EXPECT_EQ(a.message_path, "C:\\VX\\");
  EXPECT_EQ(a.netmail, "C:\\NET\\");
  // The option stands without a value here, which still yields the separator.
  EXPECT_EQ(a.temp_path, "\\");
  EXPECT_EQ(a.in_packet_path, "");
  // Forward slashes are kept; only the closing backslash is added.
  EXPECT_EQ(a.outbound, "/VAR/SPOOL/BINKD/OUT\\");
  EXPECT_TRUE(a.areas.empty());
}

TEST(AreasBbsTest, DaysAreOneShotAndDefaultsFollow) {
  AreasBbs a = Parse(
      "origin\n"
      "-DAYS 10\n"
      "C:\\A A\n"
      "C:\\B B\n"
      "-defaultdays 7\n"
      "C:\\C C\n"
      "-DAYS 12abc\n"
      "C:\\D D\n");
  ASSERT_EQ(a.areas.size(), 4u);
  // "-DAYS 10" is used up by A, so B falls back to the built-in 3, and the later -defaultdays
  // reaches only C and D.
  EXPECT_EQ(a.areas[0].days, 10);
  EXPECT_EQ(a.areas[1].days, 3);
  EXPECT_EQ(a.areas[2].days, 7);
  EXPECT_EQ(a.areas[3].days, 7);  // a non-numeric -DAYS counts as 0: no one-shot value
  EXPECT_EQ(a.default_days, 7);
}

TEST(AreasBbsTest, AreaLinesAndNodeWords) {
  AreasBbs a = Parse(
      "origin\n"
      "  C:\\MSG\\GENERAL   General 100/5 100/7\t200/1  \n"
      "C:\\MSG\\TECH TECH\n"
      "C:\\MSG\\X X 0/0 junk /5 17/ 300/2\n"
      "lonely\n"
      "-NODE 171/205\n");
  // "lonely" has a single field and makes no area.
  ASSERT_EQ(a.areas.size(), 3u);
  EXPECT_EQ(a.areas[0].path, "C:\\MSG\\GENERAL");
  EXPECT_EQ(a.areas[0].tag, "General");
  EXPECT_EQ(a.areas[0].nodes, (std::vector<FtnAddress>{{100, 5}, {100, 7}, {200, 1}}));
  EXPECT_TRUE(a.areas[1].nodes.empty());
  // "0/0" and "junk" both read as 0/0 and are dropped; "/5" and "17/" have one non-zero half and
  // stay.
  EXPECT_EQ(a.areas[2].nodes, (std::vector<FtnAddress>{{0, 5}, {17, 0}, {300, 2}}));
  EXPECT_EQ(a.own_net, 171);
  EXPECT_EQ(a.own_node, 205);
  EXPECT_EQ(a.FindArea("GENERAL"), &a.areas[0]);
  EXPECT_EQ(a.FindArea("nope"), nullptr);
  EXPECT_TRUE(a.areas[0].HasLink(200, 1));
  EXPECT_FALSE(a.areas[0].HasLink(200, 2));
}

TEST(AreasBbsTest, IgnoredOptionsAreNotAreasAndPasswordsAreKept) {
  AreasBbs a = Parse(
      "origin\n"
      "-ZONEGATE 1:1/0\n"
      "-POINTNET 9999\n"
      "-BOSSNODE 100/1\n"
      "-PASSWORD 100/5 secret99xyz\n"
      "-FIDO\n"
      "C:\\F F\n"
      "-VX\n"
      "C:\\V V\n");
  // The option lines also have two fields, so an unrecognised one would show up here as an extra
  // area.
  ASSERT_EQ(a.areas.size(), 2u);
  EXPECT_EQ(a.areas[0].kind, AreaKind::kFido);
  EXPECT_EQ(a.areas[1].kind, AreaKind::kVx);
  EXPECT_EQ(a.zone_gate, "1:1/0");
  ASSERT_NE(a.PasswordFor(100, 5), nullptr);
  EXPECT_EQ(*a.PasswordFor(100, 5), "SECRET99");
  EXPECT_EQ(a.PasswordFor(100, 6), nullptr);
}

TEST(AreasBbsTest, FieldsAreSplitAndCut) {
  AreasBbsLine f = SplitAreasBbsLine("one  two three   four");
  EXPECT_EQ(f.field1, "one");
  EXPECT_EQ(f.field2, "two");
  EXPECT_EQ(f.field3, "three   four");
  std::string long_word(90, 'x');
  EXPECT_EQ(SplitAreasBbsLine(long_word).field1.size(), 70u);
}

TEST(AreasBbsTest, HookSeesUnknownLinesFirst) {
  AreasBbs a;
  std::vector<std::string> seen;
  ParseAreasBbs("origin\n-FUNCTION 1 hello\nC:\\A A\n-MESSAGEPATH C:\\M\n", &a,
                [&](const AreasBbsLine& l) {
                  seen.push_back(l.field1);
                  return l.field1 == "-FUNCTION";
                });
  // -MESSAGEPATH is missing from the list because built-in options are handled before the hook;
  // the declined "C:\A" line goes on to become an area.
  EXPECT_EQ(seen, (std::vector<std::string>{"-FUNCTION", "C:\\A"}));
  EXPECT_EQ(a.areas.size(), 1u);
  EXPECT_EQ(a.message_path, "C:\\M\\");
}

TEST(AreasBbsTest, LongNodeListsAndZoneAddressesAreKeptWhole) {
  std::string line = "C:\\MSG\\BUSY BUSY";
  // Builds links 2:201/1 to 2:320/120, far beyond the 70 characters allowed to the first two
  // fields.
  for (int i = 1; i <= 120; ++i) line += " 2:" + std::to_string(200 + i) + "/" + std::to_string(i);
  AreasBbs a = Parse("origin\n-NODE 2:250/9.4\n-UPLINK 2:250/1\n" + line + " 1:100/5.3@fidonet\n");
  ASSERT_EQ(a.areas.size(), 1u);
  ASSERT_EQ(a.areas[0].nodes.size(), 121u);
  // Index 119 is the link built with i = 120: net 200 + 120, node 120, zone 2.
  EXPECT_EQ(a.areas[0].nodes[119], (FtnAddress{320, 120, 2, 0}));
  // The "@fidonet" part is not kept in the address.
  EXPECT_EQ(a.areas[0].nodes[120], (FtnAddress{100, 5, 1, 3}));
  EXPECT_EQ(a.Own(), (FtnAddress{250, 9, 2, 4}));
  EXPECT_EQ(a.uplink, (FtnAddress{250, 1, 2, 0}));
  EXPECT_EQ(FormatFtnAddress(a.areas[0].nodes[120]), "1:100/5.3");
  EXPECT_EQ(FormatFtnAddress(FtnAddress{100, 5, 0, 0}), "100/5");
  // binkd's outbound of another zone sits beside ours.
  AreasBbs b = Parse("origin\n-NODE 2:250/9\n-OUTBOUND /var/spool/binkd/outbound\n");
  EXPECT_EQ(b.FlowDirectoryFor(2), "/VAR/SPOOL/BINKD/OUTBOUND\\");
  EXPECT_EQ(b.FlowDirectoryFor(0), "/VAR/SPOOL/BINKD/OUTBOUND\\");
  // 26 is 1a in hex, padded to three digits.
  EXPECT_EQ(b.FlowDirectoryFor(26), "/VAR/SPOOL/BINKD/OUTBOUND.01a\\");
}

}  // namespace
}  // namespace kite::msgbase
