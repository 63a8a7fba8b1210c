/*
 * Checks the stored forms of the user, node, resume and daily statistics records against literal
 * offsets and bytes. The golden tests encode into a zeroed buffer, look at chosen bytes and then
 * decode the whole record, so a mistake made alike in encoder and decoder cannot cancel itself
 * out. Other tests cover damaged or oversized values, the merge of two writers' changes to one
 * user, and the sums and averages of daily counters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "msgbase/records/day_stats_record.h"
#include "msgbase/records/node_record.h"
#include "msgbase/records/resume_file.h"
#include "msgbase/records/user_record.h"

namespace kite::msgbase {
namespace {

// Assembles a word low byte first, so the bytes 34 12 give 0x1234. `off` + 1 must still lie inside
// the record.
uint16_t Word(const std::array<uint8_t, kUserRecordSize> &b, size_t off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

TEST(UserRecordTest, GoldenOffsets) {
  UserRecord u;
  u.name = "Board Keeper";
  u.password = "SECRET";
  u.access_level = 255;
  u.logons = 0x1234;
  u.last_call_date = "030591";
  // Each flag takes a whole byte, not a bit: index 0 is at 108 and index 7 at 115.
  u.access_flags[0] = true;  // A
  u.access_flags[7] = true;  // H
  u.posts = 7;
  u.door_minutes = 0xBEEF;
  // Four different bytes make the order visible: 04 is stored at 185 and 01 at 188.
  u.total_minutes = 0x01020304;
  // The table counts from 1. By the 187 + 2n rule entry 0 would fall at 187, inside the four bytes
  // of the total minutes, so the test leaves it at its default.
  u.last_read[1] = 11;
  u.last_read[3] = 30005;
  u.last_read[200] = 0xAAAA;
  u.conference_member[1] = 1;
  u.conference_member[188] = 1;
  u.terminal_charset = kTerminalUtf8;
  u.vote_answer[1] = 3;
  u.vote_answer[11] = 9;
  u.netmail_credits = 42;
  u.default_protocol = 'X';
  u.flags = kUserValidated | kUserExpert;

  std::array<uint8_t, kUserRecordSize> b{};
  EncodeUserRecord(u, b);
  // Strings carry a length byte and no terminator: 12 characters follow at bytes 1 to 12.
  EXPECT_EQ(b[0], 12);
  EXPECT_EQ(b[1], 'B');
  EXPECT_EQ(b[12], 'r');
  EXPECT_EQ(b[52], 6);
  EXPECT_EQ(b[53], 'S');
  EXPECT_EQ(b[63], 255);
  EXPECT_EQ(Word(b, 64), 0x1234);
  EXPECT_EQ(b[66], 6);
  EXPECT_EQ(b[67], '0');
  EXPECT_EQ(b[72], '1');
  EXPECT_EQ(b[108], 1);
  EXPECT_EQ(b[109], 0);
  EXPECT_EQ(b[115], 1);
  EXPECT_EQ(Word(b, 161), 7);
  EXPECT_EQ(Word(b, 183), 0xBEEF);
  EXPECT_EQ(b[185], 0x04);
  EXPECT_EQ(b[188], 0x01);
  EXPECT_EQ(Word(b, 189), 11);      // area 1
  EXPECT_EQ(Word(b, 193), 30005);   // area 3 at 187 + 2n
  EXPECT_EQ(Word(b, 587), 0xAAAA);  // area 200
  EXPECT_EQ(b[589], 1);             // conference 1 at 588 + n
  EXPECT_EQ(b[776], 1);             // conference 188
  EXPECT_EQ(b[777], 2);             // the terminal's character set
  EXPECT_EQ(b[778], 3);             // vote 1 at 777 + n
  EXPECT_EQ(b[788], 9);             // vote 11
  EXPECT_EQ(b[789], 42);
  EXPECT_EQ(b[790], 'X');
  EXPECT_EQ(Word(b, 791), 12);
  EXPECT_EQ(user_layout::LastReadOffset(3), 193u);

  // Comparing the whole record also catches a field not sampled above that picked up a neighbour's
  // bytes.
  EXPECT_EQ(DecodeUserRecord(b), u);
}

TEST(UserRecordTest, LongTextsAreCutAndOverlongLengthBytesClipped) {
  UserRecord u;
  u.name = std::string(40, 'n');
  u.state = "ARIZONA";
  std::array<uint8_t, kUserRecordSize> b{};
  EncodeUserRecord(u, b);
  // The length byte records what was kept, 30 of the 40 characters, not the length of the
  // original.
  EXPECT_EQ(b[0], 30);
  EXPECT_EQ(b[user_layout::kState], 2);
  // A damaged length byte must not read into the next field.
  b[user_layout::kPassword] = 200;
  UserRecord d = DecodeUserRecord(b);
  EXPECT_EQ(d.name, std::string(30, 'n'));
  EXPECT_EQ(d.state, "AR");
  // The damaged byte claims 200 characters, but the field has room for 10. The password was
  // encoded empty, so only the size matters.
  EXPECT_EQ(d.password.size(), 10u);
}

// A three-way merge: `base` is what both writers started from, and a difference from it marks a
// change.
TEST(UserRecordTest, MergeKeepsWhatEachWriterChanged) {
  UserRecord base;
  base.name = "ANN LEE";
  base.access_level = 50;
  base.posts = 3;
  base.flags = kUserExpert;
  base.last_read[7] = 100;
  UserRecord mine = base;  // the caller's session
  mine.posts = 4;
  mine.last_read[7] = 120;
  mine.vote_answer[2] = 3;
  mine.flags |= kUserVisualEditor;
  UserRecord theirs = base;  // the sysop's editor, meanwhile
  theirs.access_level = 100;
  theirs.flags |= kUserValidated;
  theirs.flags &= static_cast<uint16_t>(~kUserExpert);
  theirs.last_read[8] = 5;
  theirs.city = "PHOENIX";

  const UserRecord merged = MergeUserRecord(base, mine, theirs);
  EXPECT_EQ(merged.posts, 4);
  // Tables merge entry by entry: area 7 comes from the session and area 8 from the editor.
  EXPECT_EQ(merged.last_read[7], 120);
  EXPECT_EQ(merged.vote_answer[2], 3);
  EXPECT_EQ(merged.access_level, 100);
  EXPECT_EQ(merged.last_read[8], 5);
  EXPECT_EQ(merged.city, "PHOENIX");
  // Flags merge bit by bit. The session left the expert bit as it was, so the editor's clearing of
  // it stands, while the bit each side set is kept.
  EXPECT_EQ(merged.flags, kUserValidated | kUserVisualEditor);
  // A field both changed: the writer's own value wins.
  mine.access_level = 60;
  // The base has 50, the session 60 and the stored record 100.
  EXPECT_EQ(MergeUserRecord(base, mine, theirs).access_level, 60);
  // Nothing changed: the stored record as it is.
  EXPECT_EQ(MergeUserRecord(base, base, theirs), theirs);
}

TEST(NodeRecordTest, GoldenOffsetsAndRoundTrip) {
  NodeRecord n;
  n.in_use = true;
  n.at_menu = true;
  n.user_name = "Jo";
  n.door_name = "Trade Wars";
  n.chat_channel = 7;
  n.paged_by = 3;
  n.activity = 501;
  n.logon_time = "05 Mar 91  14:03:09";
  // The stamp has 19 characters, so the added zero fills the field to 20. It counts as part of the
  // string and must survive the round trip, which a decoder stopping at a zero byte would break.
  n.logon_time.push_back('\0');
  n.access_level = 100;
  // Entry 254 lands at 162 + 254 = 416, the last byte of the record.
  n.reserved_162[254] = 0x5A;
  std::array<uint8_t, kNodeRecordSize> b{};
  EncodeNodeRecord(n, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 2);
  EXPECT_EQ(b[4], 'J');
  EXPECT_EQ(b[34], 10);
  EXPECT_EQ(b[35], 'T');
  EXPECT_EQ(b[135], 7);
  EXPECT_EQ(b[136], 3);
  EXPECT_EQ(b[137], 501 & 0xFF);
  EXPECT_EQ(b[138], 501 >> 8);
  EXPECT_EQ(b[139], 20);
  EXPECT_EQ(b[140], '0');
  EXPECT_EQ(b[159], 0);
  EXPECT_EQ(b[160], 100);
  EXPECT_EQ(b[416], 0x5A);
  EXPECT_EQ(DecodeNodeRecord(b), n);
}

TEST(ResumeFileTest, GoldenBytes) {
  ResumeFile r{.user_number = 0x0102,
               .hour = 23,
               .minute = 59,
               .second = 58,
               .hundredths = 99,
               .port = 2,
               .port_speed = 9600,
               .local = false};
  std::array<uint8_t, kResumeFileSize> b{};
  EncodeResumeFile(r, b);
  // Numbers take two bytes, low byte first, except the port and the local flag with one each; 9600
  // is 0x2580, stored as 80 25.
  const std::array<uint8_t, kResumeFileSize> want = {0x02, 0x01, 23, 0, 59,   0,    58,
                                                     0,    99,   0,  2, 0x80, 0x25, 0};
  EXPECT_EQ(b, want);
  EXPECT_EQ(DecodeResumeFile(b), r);
  EXPECT_EQ(ResumeFileName(12), "KITETIM12.DAT");
  // 38400 is 0x9600. Decoded as a signed word it would come back as -27136.
  r.port_speed = 38400;  // above the old Integer's range
  EncodeResumeFile(r, b);
  EXPECT_EQ(b[11], 0x00);
  EXPECT_EQ(b[12], 0x96);
  EXPECT_EQ(DecodeResumeFile(b).port_speed, 38400);
}

TEST(DayStatsRecordTest, GoldenOffsetsAndRoundTrip) {
  DayStatsRecord d;
  d.date = "122226";
  // Too large for 16 bits, so the check below needs the third byte: 70000 is 0x011170, stored as
  // 70 11 01.
  d.minutes_used = 70000;
  d.write_minutes = 5;
  d.downloads = 1;
  d.logoffs = 2;
  d.minutes_by_hour[0] = 3;
  d.minutes_by_hour[23] = 60;
  d.calls_local = 4;
  d.female_calls = 6;
  d.reads_by_area[1] = 8;
  d.reads_by_area[255] = 9;
  d.uses_by_door['T'] = 10;
  d.downloads_by_dir[255] = 11;
  std::array<uint8_t, kDayStatsRecordSize> b{};
  EncodeDayStatsRecord(d, b);
  auto word = [&](size_t off) { return b[off] | (b[off + 1] << 8); };
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(b[7] | (b[8] << 8) | (b[9] << 16), 70000);
  EXPECT_EQ(word(27), 5);
  EXPECT_EQ(word(31), 1);
  EXPECT_EQ(word(49), 2);
  EXPECT_EQ(word(1295), 3);
  EXPECT_EQ(word(1295 + 46), 60);
  EXPECT_EQ(word(1343), 4);
  EXPECT_EQ(word(1357), 6);
  // Entry 0 would share offset 1357 with the word checked just above, so this table too is used
  // from 1. Likewise area 255 ends up at 1867, where the door table's entry 0 would be.
  EXPECT_EQ(word(1357 + 2), 8);
  EXPECT_EQ(word(1357 + 2 * 255), 9);
  EXPECT_EQ(word(1867 + 2 * 'T'), 10);
  EXPECT_EQ(word(2377 + 2 * 255), 11);
  EXPECT_EQ(DecodeDayStatsRecord(b), d);
}

TEST(DayStatsRecordTest, SumAndAverageCoverEveryCounter) {
  DayStatsRecord a, b;
  a.date = "010126";
  a.minutes_used = 10;
  a.logons = 4;
  a.minutes_by_hour[5] = 30;
  a.downloads_by_dir[9] = 2;
  b.minutes_used = 20;
  b.logons = 1;
  b.minutes_by_hour[5] = 31;
  b.uses_by_door[65] = 3;
  AddDayStats(b, &a);
  // Adding sums the counters but keeps the date of the target.
  EXPECT_EQ(a.date, "010126");
  EXPECT_EQ(a.minutes_used, 30);
  EXPECT_EQ(a.logons, 5);
  EXPECT_EQ(a.minutes_by_hour[5], 61);
  EXPECT_EQ(a.uses_by_door[65], 3);
  // Integer division drops the remainder: 5 logons over 2 days give 2, 61 minutes give 30 and 3
  // door uses give 1.
  DivideDayStats(2, &a);
  EXPECT_EQ(a.minutes_used, 15);
  EXPECT_EQ(a.logons, 2);
  EXPECT_EQ(a.minutes_by_hour[5], 30);
  EXPECT_EQ(a.downloads_by_dir[9], 1);
  EXPECT_EQ(a.uses_by_door[65], 1);
}

TEST(DayStatsRecordTest, StoredWordsClampInsteadOfWrapping) {
  DayStatsRecord d;
  d.downloads = 40000;
  d.uploads = -3;
  std::array<uint8_t, kDayStatsRecordSize> b{};
  EncodeDayStatsRecord(d, b);
  DayStatsRecord back = DecodeDayStatsRecord(b);
  // The counter is wider in memory than on disk. Wrapped into a signed word, 40000 would read back
  // as -25536; instead it stops at the largest such value, and a negative count is stored as 0.
  EXPECT_EQ(back.downloads, 32767);
  EXPECT_EQ(back.uploads, 0);
}

}  // namespace
}  // namespace kite::msgbase
