/*
 * Converts a day's statistics between memory and the 2889-byte stored record, and sums and
 * averages such records. Tables of member pointers list the single counters in file order;
 * encoding, decoding and ForEachCounter all loop over them, so a counter's place in its table
 * fixes its place in the file. Adding and dividing go through ForEachCounter and leave the date
 * alone.
 */
#include "msgbase/records/day_stats_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "msgbase/util/bytes.h"

namespace kite::msgbase {

namespace {

using Field = int32_t DayStatsRecord::*;

// The 32-bit counters, then the 16-bit ones, each run in file order.
constexpr std::array<Field, 6> kLongFields = {
    &DayStatsRecord::minutes_used,   &DayStatsRecord::download_minutes,
    &DayStatsRecord::upload_minutes, &DayStatsRecord::door_minutes,
    &DayStatsRecord::read_minutes,   &DayStatsRecord::write_minutes};
// Entry i is stored at kDownloads + 2 * i, so download_kbytes, entry 6, lies at 31 + 12 = 43.
// Reordering the entries would misread existing files.
constexpr std::array<Field, 10> kShortFields = {
    &DayStatsRecord::downloads,       &DayStatsRecord::uploads,       &DayStatsRecord::door_uses,
    &DayStatsRecord::messages_posted, &DayStatsRecord::messages_read, &DayStatsRecord::sysop_pages,
    &DayStatsRecord::download_kbytes, &DayStatsRecord::upload_kbytes, &DayStatsRecord::logons,
    &DayStatsRecord::logoffs};
// Stored from 1343 on in this order, so female_calls, entry 7, lies at 1357, right before the area
// counters.
constexpr std::array<Field, 8> kCallFields = {
    &DayStatsRecord::calls_local, &DayStatsRecord::calls_300,   &DayStatsRecord::calls_1200,
    &DayStatsRecord::calls_2400,  &DayStatsRecord::calls_4800,  &DayStatsRecord::calls_9600,
    &DayStatsRecord::male_calls,  &DayStatsRecord::female_calls};

// 40000 becomes 32767 and -5 becomes 0; a plain cast would turn 40000 into -25536.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, 0, 32767)); }

// Visits every counter of the record in memory, so that adding and dividing
// never miss one that encoding knows.
template <typename Fn>
void ForEachCounter(DayStatsRecord *r, Fn fn) {
  // The order of visits must be the same for every record, because AddDayStats pairs values by
  // position.
  for (Field f : kLongFields) fn(r->*f);
  for (Field f : kShortFields) fn(r->*f);
  for (Field f : kCallFields) fn(r->*f);
  for (auto &v : r->minutes_by_hour) fn(v);
  for (auto *arr : {&r->reads_by_area, &r->uses_by_door, &r->downloads_by_dir}) {
    // Starts at 1 because element 0 is not stored.
    for (size_t i = 1; i < arr->size(); ++i) fn((*arr)[i]);
  }
}

}  // namespace

void EncodeDayStatsRecord(const DayStatsRecord &r, std::span<uint8_t, kDayStatsRecordSize> out) {
  using namespace day_stats_layout;
  std::span<uint8_t> b(out);
  // The reserved ranges are not written below, so without this they would keep whatever the
  // caller's buffer held.
  std::memset(b.data(), 0, b.size());
  PutPascal(b, kDate, 6, r.date);
  for (size_t i = 0; i < kLongFields.size(); ++i) {
    // The 32-bit counters are stored at full width, without the clamp.
    PutI32LE(b, kMinutesUsed + 4 * i, r.*kLongFields[i]);
  }
  for (size_t i = 0; i < kShortFields.size(); ++i) {
    PutI16LE(b, kDownloads + 2 * i, Clamp16(r.*kShortFields[i]));
  }
  for (size_t h = 0; h < 24; ++h)
    PutI16LE(b, kMinutesByHour + 2 * h, Clamp16(r.minutes_by_hour[h]));
  for (size_t i = 0; i < kCallFields.size(); ++i) {
    PutI16LE(b, kCallsLocal + 2 * i, Clamp16(r.*kCallFields[i]));
  }
  for (size_t n = 1; n <= 255; ++n) {
    // Number n goes to slot n - 1: area 1 lies at 1359 and area 255 at 1867, just before the door
    // counters at 1869.
    PutI16LE(b, kReadsByArea + 2 * (n - 1), Clamp16(r.reads_by_area[n]));
    PutI16LE(b, kUsesByDoor + 2 * (n - 1), Clamp16(r.uses_by_door[n]));
    PutI16LE(b, kDownloadsByDir + 2 * (n - 1), Clamp16(r.downloads_by_dir[n]));
  }
}

// Mirrors the encoder table by table. Reserved bytes are not carried over, so a record decoded and
// encoded again has zeros there.
DayStatsRecord DecodeDayStatsRecord(std::span<const uint8_t, kDayStatsRecordSize> in) {
  using namespace day_stats_layout;
  std::span<const uint8_t> b(in);
  DayStatsRecord r;
  r.date = GetPascal(b, kDate, 6);
  for (size_t i = 0; i < kLongFields.size(); ++i) {
    r.*kLongFields[i] = GetI32LE(b, kMinutesUsed + 4 * i);
  }
  for (size_t i = 0; i < kShortFields.size(); ++i) {
    r.*kShortFields[i] = GetI16LE(b, kDownloads + 2 * i);
  }
  for (size_t h = 0; h < 24; ++h) r.minutes_by_hour[h] = GetI16LE(b, kMinutesByHour + 2 * h);
  for (size_t i = 0; i < kCallFields.size(); ++i) {
    r.*kCallFields[i] = GetI16LE(b, kCallsLocal + 2 * i);
  }
  for (size_t n = 1; n <= 255; ++n) {
    r.reads_by_area[n] = GetI16LE(b, kReadsByArea + 2 * (n - 1));
    r.uses_by_door[n] = GetI16LE(b, kUsesByDoor + 2 * (n - 1));
    r.downloads_by_dir[n] = GetI16LE(b, kDownloadsByDir + 2 * (n - 1));
  }
  return r;
}

void AddDayStats(const DayStatsRecord &from, DayStatsRecord *into) {
  // Walk both records in the same order: collect from's values, then add.
  std::vector<int32_t> values;
  // ForEachCounter needs a record it may change, hence the copy. As all values are collected
  // before the first addition, `from` and `into` may be the same record, which then doubles.
  DayStatsRecord copy = from;
  ForEachCounter(&copy, [&](int32_t &v) { values.push_back(v); });
  size_t i = 0;
  ForEachCounter(into, [&](int32_t &v) { v += values[i++]; });
}

void DivideDayStats(int days, DayStatsRecord *r) {
  // Keeps a count of zero days from dividing by zero.
  if (days <= 0) return;
  // Fractions are dropped: 7 uploads over 2 days give 3, and 1 over 2 days gives 0.
  ForEachCounter(r, [&](int32_t &v) { v /= days; });
}

}  // namespace kite::msgbase
