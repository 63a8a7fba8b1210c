/*
 * Converts user records to and from their 793-byte file image, and merges two edited copies of a
 * record against the one both started from. The merge works on encoded images: it encodes all
 * three records, compares them field by field through a table of byte spans, and decodes the
 * result. Encoder, decoder and span table share the offsets in user_layout but each repeat the
 * field widths, so a layout change has to reach all three.
 */
#include "msgbase/records/user_record.h"

#include <cstring>

#include "msgbase/util/bytes.h"

namespace kite::msgbase {

namespace {

// The twelve counters from posts to doorMinutes sit side by side as words.
constexpr size_t kCounterCount = 12;

// Entry i belongs to the word at kPosts + 2 * i, so the list must follow file order: entry 4,
// downloads, sits at kPosts + 8, which is kDownloads. Swapping two entries would still round-trip,
// because encoder and decoder share this list, but the file would hold the counters in the wrong
// places.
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
// Catches a wrong count, not a wrong order in CounterFields.
static_assert(user_layout::kPosts + 2 * kCounterCount == user_layout::kTotalMinutes);

// For a string the width includes its length byte, so a 30-character name spans 31 bytes.
struct FieldSpan {
  size_t offset;
  size_t width;
};

// The terms follow the add calls below: nine fields up to the street address, eight access flags,
// eight from city to computer type, then the counters and the rest, 440 in all. Too small a count
// makes add index past the array, which fails at compile time; too large a count leaves zeroed
// spans that SpansTileToFlags rejects.
constexpr size_t kMergeSpanCount = 9 + 8 + 8 + kCounterCount + 1 + kMaxLastreadArea +
                                   kMaxMemberConference + 1 + kMaxVote + 2;

// Every field before the flag word, one span each (array elements apart), in
// file order.
constexpr std::array<FieldSpan, kMergeSpanCount> MergeSpans() {
  using namespace user_layout;
  std::array<FieldSpan, kMergeSpanCount> f{};
  size_t i = 0;
  auto add = [&](size_t offset, size_t width) { f[i++] = FieldSpan{offset, width}; };
  add(kName, 31);
  add(kAlias, 21);
  add(kPassword, 11);
  add(kAccessLevel, 1);
  add(kLogons, 2);
  add(kLastCallDate, 7);
  add(kGraphicsMode, 1);
  add(kMinutesToday, 1);
  add(kStreetAddress, 33);
  for (size_t k = 0; k < 8; ++k) add(kAccessFlags + k, 1);
  add(kCity, 11);
  add(kState, 3);
  add(kZip, 6);
  add(kVoicePhone, 11);
  add(kDataPhone, 11);
  add(kSex, 1);
  add(kAge, 1);
  add(kComputerType, 1);
  for (size_t k = 0; k < kCounterCount; ++k) add(kPosts + 2 * k, 2);
  add(kTotalMinutes, 4);
  for (int n = 1; n <= kMaxLastreadArea; ++n) add(LastReadOffset(n), 2);
  for (int n = 0; n < kMaxMemberConference; ++n) add(kConferenceMember + n, 1);
  add(kTerminalCharset, 1);
  for (int n = 0; n < kMaxVote; ++n) add(kVoteAnswer + n, 1);
  add(kNetmailCredits, 1);
  add(kDefaultProtocol, 1);
  return f;
}

// The spans must tile the record up to the flag word: a field left out would
// silently take the stored value.
constexpr bool SpansTileToFlags() {
  size_t at = 0;
  // Each span must start where the last one ended, as alias does at 31 after the 31 bytes of name.
  // A gap, an overlap or a swapped pair breaks the chain.
  for (const FieldSpan &f : MergeSpans()) {
    if (f.offset != at) return false;
    at += f.width;
  }
  return at == user_layout::kFlags;
}
static_assert(SpansTileToFlags());

}  // namespace

// Where both sides changed the same field, `mine` wins whole and counters are not added up: posts
// of 5 in base, 6 in mine and 9 in theirs gives 6. The unstored [0] array entries come back as
// zero.
UserRecord MergeUserRecord(const UserRecord &base, const UserRecord &mine,
                           const UserRecord &theirs) {
  // Zeroed so that a byte the encoder leaves unwritten is equal in all three images.
  std::array<uint8_t, kUserRecordSize> b{}, m{}, t{};
  EncodeUserRecord(base, b);
  EncodeUserRecord(mine, m);
  EncodeUserRecord(theirs, t);
  static constexpr std::array<FieldSpan, kMergeSpanCount> kSpans = MergeSpans();
  // Starting from theirs means only the fields changed in `mine` need copying.
  std::array<uint8_t, kUserRecordSize> out = t;
  for (const FieldSpan &f : kSpans) {
    if (std::memcmp(&b[f.offset], &m[f.offset], f.width) != 0) {
      std::memcpy(&out[f.offset], &m[f.offset], f.width);
    }
  }
  // XOR marks the bits `mine` set or cleared. With base 4, mine 12 and theirs 516, changed is 8
  // and the result is 524: their 512 and my 8 both survive.
  const uint16_t changed = GetU16LE(b, user_layout::kFlags) ^ GetU16LE(m, user_layout::kFlags);
  const uint16_t flags = static_cast<uint16_t>((GetU16LE(t, user_layout::kFlags) & ~changed) |
                                               (GetU16LE(m, user_layout::kFlags) & changed));
  PutU16LE(out, user_layout::kFlags, flags);
  return DecodeUserRecord(out);
}

void EncodeUserRecord(const UserRecord &r, std::span<uint8_t, kUserRecordSize> out) {
  using namespace user_layout;
  std::span<uint8_t> b(out);
  // The number passed is the character capacity, one less than the bytes the field takes.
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
  // The struct arrays count from 1 and the file bytes from 0, hence the - 1: conference 1 is at
  // offset 589 and conference 188 at 776, just before the charset byte.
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
  // Passing through an unsigned byte both ways keeps the value whether char is signed or not.
  r.default_protocol = static_cast<char>(GetU8(b, kDefaultProtocol));
  r.flags = GetU16LE(b, kFlags);
  return r;
}

// All fields but the name keep their defaults, so access_level is 0, the locked-out level.
UserRecord PlaceholderUser() {
  UserRecord r;
  r.name = "Nobody";
  return r;
}

}  // namespace kite::msgbase
