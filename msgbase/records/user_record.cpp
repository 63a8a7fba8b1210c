#include "msgbase/records/user_record.h"

#include "msgbase/util/bytes.h"

namespace kite::msgbase {

namespace {

// The twelve counters from posts to doorMinutes sit side by side as words.
constexpr size_t kCounterCount = 12;

std::array<uint16_t UserRecord::*, kCounterCount> CounterFields() {
  return {&UserRecord::posts,
          &UserRecord::post_minutes,
          &UserRecord::messages_read,
          &UserRecord::read_minutes,
          &UserRecord::downloads,
          &UserRecord::download_kbytes,
          &UserRecord::download_minutes,
          &UserRecord::uploads,
          &UserRecord::upload_kbytes,
          &UserRecord::upload_minutes,
          &UserRecord::door_uses,
          &UserRecord::door_minutes};
}
static_assert(user_layout::kPosts + 2 * kCounterCount == user_layout::kTotalMinutes);

}  // namespace

void EncodeUserRecord(const UserRecord &r, std::span<uint8_t, kUserRecordSize> out) {
  using namespace user_layout;
  std::span<uint8_t> b(out);
  PutPascal(b, kName, 30, r.name);
  PutPascal(b, kAlias, 20, r.alias);
  PutPascal(b, kPassword, 10, r.password);
  PutU8(b, kAccessLevel, r.access_level);
  PutU16LE(b, kLogons, r.logons);
  PutPascal(b, kLastCallDate, 6, r.last_call_date);
  PutU8(b, kGraphicsMode, r.graphics_mode);
  PutU8(b, kMinutesToday, r.minutes_today);
  PutPascal(b, kStreetAddress, 32, r.street_address);
  for (size_t i = 0; i < 8; ++i) PutBool(b, kAccessFlags + i, r.access_flags[i]);
  PutPascal(b, kCity, 10, r.city);
  PutPascal(b, kState, 2, r.state);
  PutPascal(b, kZip, 5, r.zip);
  PutPascal(b, kVoicePhone, 10, r.voice_phone);
  PutPascal(b, kDataPhone, 10, r.data_phone);
  PutU8(b, kSex, r.sex);
  PutU8(b, kAge, r.age);
  PutU8(b, kComputerType, r.computer_type);
  const auto fields = CounterFields();
  for (size_t i = 0; i < kCounterCount; ++i) PutU16LE(b, kPosts + 2 * i, r.*fields[i]);
  PutU32LE(b, kTotalMinutes, r.total_minutes);
  for (int n = 1; n <= kMaxLastreadArea; ++n) PutU16LE(b, LastReadOffset(n), r.last_read[n]);
  for (int n = 1; n <= kMaxMemberConference; ++n) {
    PutU8(b, kConferenceMember + n - 1, r.conference_member[n]);
  }
  PutU8(b, kTerminalCharset, r.terminal_charset);
  for (int n = 1; n <= kMaxVote; ++n) PutU8(b, kVoteAnswer + n - 1, r.vote_answer[n]);
  PutU8(b, kNetmailCredits, r.netmail_credits);
  PutU8(b, kDefaultProtocol, static_cast<uint8_t>(r.default_protocol));
  PutU16LE(b, kFlags, r.flags);
}

UserRecord DecodeUserRecord(std::span<const uint8_t, kUserRecordSize> in) {
  using namespace user_layout;
  std::span<const uint8_t> b(in);
  UserRecord r;
  r.name = GetPascal(b, kName, 30);
  r.alias = GetPascal(b, kAlias, 20);
  r.password = GetPascal(b, kPassword, 10);
  r.access_level = GetU8(b, kAccessLevel);
  r.logons = GetU16LE(b, kLogons);
  r.last_call_date = GetPascal(b, kLastCallDate, 6);
  r.graphics_mode = GetU8(b, kGraphicsMode);
  r.minutes_today = GetU8(b, kMinutesToday);
  r.street_address = GetPascal(b, kStreetAddress, 32);
  for (size_t i = 0; i < 8; ++i) r.access_flags[i] = GetBool(b, kAccessFlags + i);
  r.city = GetPascal(b, kCity, 10);
  r.state = GetPascal(b, kState, 2);
  r.zip = GetPascal(b, kZip, 5);
  r.voice_phone = GetPascal(b, kVoicePhone, 10);
  r.data_phone = GetPascal(b, kDataPhone, 10);
  r.sex = GetU8(b, kSex);
  r.age = GetU8(b, kAge);
  r.computer_type = GetU8(b, kComputerType);
  const auto fields = CounterFields();
  for (size_t i = 0; i < kCounterCount; ++i) r.*fields[i] = GetU16LE(b, kPosts + 2 * i);
  r.total_minutes = GetU32LE(b, kTotalMinutes);
  for (int n = 1; n <= kMaxLastreadArea; ++n) r.last_read[n] = GetU16LE(b, LastReadOffset(n));
  for (int n = 1; n <= kMaxMemberConference; ++n) {
    r.conference_member[n] = GetU8(b, kConferenceMember + n - 1);
  }
  r.terminal_charset = GetU8(b, kTerminalCharset);
  for (int n = 1; n <= kMaxVote; ++n) r.vote_answer[n] = GetU8(b, kVoteAnswer + n - 1);
  r.netmail_credits = GetU8(b, kNetmailCredits);
  r.default_protocol = static_cast<char>(GetU8(b, kDefaultProtocol));
  r.flags = GetU16LE(b, kFlags);
  return r;
}

UserRecord PlaceholderUser() {
  UserRecord r;
  r.name = "Nobody";
  return r;
}

}  // namespace kite::msgbase
