// The user file's record: one per user, shared by every node, by vxreader (for
// the host lastreads) and by the statistics screens.
//
// Record 0 of the file is the placeholder "Nobody"; record 1 is the sysop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kite::msgbase {

inline constexpr size_t kUserRecordSize = 793;
inline constexpr int kMaxLastreadArea = 200;               // areas 1..200 have a lastread word
inline constexpr int kMaxMemberConference = 188;           // conferences 1..188 have a member byte
inline constexpr int kMaxVote = 11;                        // votes 1..11 have an answer byte
inline constexpr uint16_t kIgnoredLastreadOffset = 30000;  // added while an area is ignored

// UserRecord::terminal_charset: found out at each call, or fixed by the caller
// (command 15). Any other value reads as automatic.
inline constexpr uint8_t kTerminalAuto = 0;
inline constexpr uint8_t kTerminalCp437 = 1;
inline constexpr uint8_t kTerminalUtf8 = 2;

// Bits of UserRecord::flags (flag n is bit n + 1).
inline constexpr uint16_t kUserValidated = 4;
inline constexpr uint16_t kUserExpert = 8;
inline constexpr uint16_t kUserVisualEditor = 16;
inline constexpr uint16_t kUserFastKeys = 32;
inline constexpr uint16_t kUserPromptBell = 64;
inline constexpr uint16_t kUser40Columns = 256;
inline constexpr uint16_t kUserMorePrompt = 512;
inline constexpr uint16_t kUserAnsiColour = 1024;
inline constexpr uint16_t kUserTopUploader = 4096;
inline constexpr uint16_t kUserTopCaller = 8192;
inline constexpr uint16_t kUserTopPoster = 16384;

struct UserRecord {
  std::string name;          // 30
  std::string alias;         // 20
  std::string password;      // 10, as the logon code stores it
  uint8_t access_level = 0;  // 0: locked out
  uint16_t logons = 0;
  std::string last_call_date;          // "MMDDYY"
  uint8_t graphics_mode = 0;           // 0 none, 1 ascii, 2 colour, 3 music
  uint8_t minutes_today = 0;           // minutes used on last_call_date
  std::string street_address;          // 32
  std::array<bool, 8> access_flags{};  // A..H
  std::string city;                    // 10
  std::string state;                   // 2
  std::string zip;                     // 5
  std::string voice_phone;             // 10
  std::string data_phone;              // 10
  uint8_t sex = 0;                     // 0 male, 1 female
  uint8_t age = 0;
  uint8_t computer_type = 0;
  uint16_t posts = 0;
  uint16_t post_minutes = 0;
  uint16_t messages_read = 0;
  uint16_t read_minutes = 0;
  uint16_t downloads = 0;
  uint16_t download_kbytes = 0;
  uint16_t download_minutes = 0;
  uint16_t uploads = 0;
  uint16_t upload_kbytes = 0;
  uint16_t upload_minutes = 0;
  uint16_t door_uses = 0;
  uint16_t door_minutes = 0;
  uint32_t total_minutes = 0;  // minutes of all earlier days
  // Indexed by area number; [0] is not stored.
  std::array<uint16_t, kMaxLastreadArea + 1> last_read{};
  // Indexed by conference number; [0] is not stored. Non-zero: member.
  std::array<uint8_t, kMaxMemberConference + 1> conference_member{};
  // The byte the record kept in reserve (offset 777): the character set of
  // the caller's terminal, one of the kTerminal* values below.
  uint8_t terminal_charset = 0;
  // Indexed by vote number; [0] is not stored. 0: not answered.
  std::array<uint8_t, kMaxVote + 1> vote_answer{};
  uint8_t netmail_credits = 0;
  char default_protocol = 0;
  uint16_t flags = 0;

  bool validated() const { return (flags & kUserValidated) != 0; }
  bool expert() const { return (flags & kUserExpert) != 0; }

  bool operator==(const UserRecord &) const = default;
};

namespace user_layout {
inline constexpr size_t kName = 0;                           // str[30]
inline constexpr size_t kAlias = kName + 31;                 // str[20]
inline constexpr size_t kPassword = kAlias + 21;             // str[10]
inline constexpr size_t kAccessLevel = kPassword + 11;       // u8
inline constexpr size_t kLogons = kAccessLevel + 1;          // u16
inline constexpr size_t kLastCallDate = kLogons + 2;         // str[6]
inline constexpr size_t kGraphicsMode = kLastCallDate + 7;   // u8
inline constexpr size_t kMinutesToday = kGraphicsMode + 1;   // u8
inline constexpr size_t kStreetAddress = kMinutesToday + 1;  // str[32]
inline constexpr size_t kAccessFlags = kStreetAddress + 33;  // 8 bool
inline constexpr size_t kCity = kAccessFlags + 8;            // str[10]
inline constexpr size_t kState = kCity + 11;                 // str[2]
inline constexpr size_t kZip = kState + 3;                   // str[5]
inline constexpr size_t kVoicePhone = kZip + 6;              // str[10]
inline constexpr size_t kDataPhone = kVoicePhone + 11;       // str[10]
inline constexpr size_t kSex = kDataPhone + 11;              // u8
inline constexpr size_t kAge = kSex + 1;                     // u8
inline constexpr size_t kComputerType = kAge + 1;            // u8
inline constexpr size_t kPosts = kComputerType + 1;          // u16 and 11 more u16 below
inline constexpr size_t kPostMinutes = kPosts + 2;
inline constexpr size_t kMessagesRead = kPostMinutes + 2;
inline constexpr size_t kReadMinutes = kMessagesRead + 2;
inline constexpr size_t kDownloads = kReadMinutes + 2;
inline constexpr size_t kDownloadKbytes = kDownloads + 2;
inline constexpr size_t kDownloadMinutes = kDownloadKbytes + 2;
inline constexpr size_t kUploads = kDownloadMinutes + 2;
inline constexpr size_t kUploadKbytes = kUploads + 2;
inline constexpr size_t kUploadMinutes = kUploadKbytes + 2;
inline constexpr size_t kDoorUses = kUploadMinutes + 2;
inline constexpr size_t kDoorMinutes = kDoorUses + 2;
inline constexpr size_t kTotalMinutes = kDoorMinutes + 2;  // u32
inline constexpr size_t kLastRead = kTotalMinutes + 4;     // 200 x u16, area n at 187 + 2n
inline constexpr size_t kConferenceMember = kLastRead + 2 * kMaxLastreadArea;     // 188 x u8
inline constexpr size_t kTerminalCharset = kConferenceMember + kMaxMemberConference;  // u8
inline constexpr size_t kVoteAnswer = kTerminalCharset + 1;            // 11 x u8, vote n at 777 + n
inline constexpr size_t kNetmailCredits = kVoteAnswer + kMaxVote;  // u8
inline constexpr size_t kDefaultProtocol = kNetmailCredits + 1;    // char
inline constexpr size_t kFlags = kDefaultProtocol + 1;             // u16
inline constexpr size_t kEnd = kFlags + 2;
static_assert(kLastRead == 189 && kConferenceMember == 589 && kVoteAnswer == 778);
static_assert(kEnd == kUserRecordSize);

// Byte offset of area n's lastread word (1 <= n <= 200).
constexpr size_t LastReadOffset(int area) { return kLastRead + 2 * (area - 1); }
}  // namespace user_layout

void EncodeUserRecord(const UserRecord &r, std::span<uint8_t, kUserRecordSize> out);
UserRecord DecodeUserRecord(std::span<const uint8_t, kUserRecordSize> in);

// The record to write back when the file may have changed since `base` was
// read: each field `mine` changed from `base` takes `mine`, every other field
// takes `theirs` (what the file holds now). Every lastread word, member byte,
// vote answer and access flag is a field of its own, and the flag word merges
// bit by bit, so two writers that changed different things both keep theirs.
UserRecord MergeUserRecord(const UserRecord &base, const UserRecord &mine,
                           const UserRecord &theirs);

// The placeholder record 0 of every user file.
UserRecord PlaceholderUser();

struct UserCodec {
  using Record = UserRecord;
  static constexpr size_t kSize = kUserRecordSize;
  static void Encode(const Record &r, std::span<uint8_t, kSize> out) { EncodeUserRecord(r, out); }
  static Record Decode(std::span<const uint8_t, kSize> in) { return DecodeUserRecord(in); }
};

}  // namespace kite::msgbase
