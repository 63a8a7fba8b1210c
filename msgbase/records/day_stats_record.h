// ANALIZE<node>.KT3: one statistics record per day and node. Record 0 is
// reserved (written when the file is created, never read); days follow in date
// order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kite::msgbase {

inline constexpr size_t kDayStatsRecordSize = 2889;

// Counters are held wider than stored so that sums over many days do not wrap;
// the stored 16-bit counters are clamped to 0..32767 when encoded.
struct DayStatsRecord {
  std::string date;          // "MMDDYY"
  int32_t minutes_used = 0;  // minutes of all calls ended that day
  int32_t download_minutes = 0;
  int32_t upload_minutes = 0;
  int32_t door_minutes = 0;
  int32_t read_minutes = 0;
  int32_t write_minutes = 0;
  int32_t downloads = 0;
  int32_t uploads = 0;
  int32_t door_uses = 0;
  int32_t messages_posted = 0;
  int32_t messages_read = 0;
  int32_t sysop_pages = 0;
  int32_t download_kbytes = 0;
  int32_t upload_kbytes = 0;
  int32_t logons = 0;   // new logons (not door returns or fast logons)
  int32_t logoffs = 0;  // calls ended with command 1
  std::array<int32_t, 24> minutes_by_hour{};
  int32_t calls_local = 0;
  int32_t calls_300 = 0;
  int32_t calls_1200 = 0;
  int32_t calls_2400 = 0;
  int32_t calls_4800 = 0;
  int32_t calls_9600 = 0;
  int32_t male_calls = 0;
  int32_t female_calls = 0;
  std::array<int32_t, 256> reads_by_area{};     // [1..255]; [0] is not stored
  std::array<int32_t, 256> uses_by_door{};      // by door id character code [1..255]
  std::array<int32_t, 256> downloads_by_dir{};  // [1..255]

  bool operator==(const DayStatsRecord &) const = default;
};

namespace day_stats_layout {
inline constexpr size_t kDate = 0;                            // str[6]
inline constexpr size_t kMinutesUsed = kDate + 7;             // 6 x i32
inline constexpr size_t kDownloads = kMinutesUsed + 6 * 4;    // 10 x i16
inline constexpr size_t kReserved51 = kDownloads + 10 * 2;    // 2 x i16
inline constexpr size_t kReserved55 = kReserved51 + 4;        // 600 x i16
inline constexpr size_t kReserved1255 = kReserved55 + 1200;   // 20 x i16
inline constexpr size_t kMinutesByHour = kReserved1255 + 40;  // 24 x i16
inline constexpr size_t kCallsLocal = kMinutesByHour + 48;    // 8 x i16, through femaleCalls
inline constexpr size_t kReadsByArea = kCallsLocal + 16;      // 255 x i16, n at 1357 + 2n
inline constexpr size_t kUsesByDoor = kReadsByArea + 510;     // 255 x i16, n at 1867 + 2n
inline constexpr size_t kDownloadsByDir = kUsesByDoor + 510;  // 255 x i16, n at 2377 + 2n
inline constexpr size_t kEnd = kDownloadsByDir + 510;
static_assert(kDownloads == 31 && kMinutesByHour == 1295 && kCallsLocal == 1343);
static_assert(kReadsByArea == 1359 && kUsesByDoor == 1869 && kDownloadsByDir == 2379);
static_assert(kEnd == kDayStatsRecordSize);
}  // namespace day_stats_layout

void EncodeDayStatsRecord(const DayStatsRecord &r, std::span<uint8_t, kDayStatsRecordSize> out);
DayStatsRecord DecodeDayStatsRecord(std::span<const uint8_t, kDayStatsRecordSize> in);

// Adds every counter of `from` to `into` (the date is left alone).
void AddDayStats(const DayStatsRecord &from, DayStatsRecord *into);
// Divides every counter by `days` (integer division); days <= 0 leaves it.
void DivideDayStats(int days, DayStatsRecord *r);

struct DayStatsCodec {
  using Record = DayStatsRecord;
  static constexpr size_t kSize = kDayStatsRecordSize;
  static void Encode(const Record &r, std::span<uint8_t, kSize> out) {
    EncodeDayStatsRecord(r, out);
  }
  static Record Decode(std::span<const uint8_t, kSize> in) { return DecodeDayStatsRecord(in); }
};

}  // namespace kite::msgbase
