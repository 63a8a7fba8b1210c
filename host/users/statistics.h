// How the board is used: minutes by activity, calls by speed, file traffic,
// use by hour, reads per area, door and file-area use (38 to 47, 153 to 155)
// from the node's day records, and the graphs of message-area size and use
// (/SIZEGRAPH, /UTILGRAPH).
//
// Views sum the day records in 64 bits, so a long-running board's totals
// never wrap, and an empty analyzer file is a view of zeros.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/records/day_stats_record.h"

namespace kite::host {

class Session;
class HostRegistry;

// The counters the screens show, summed over `days` day records.
struct DayTotals {
  int64_t minutes_used = 0;
  int64_t download_minutes = 0;
  int64_t upload_minutes = 0;
  int64_t door_minutes = 0;
  int64_t read_minutes = 0;
  int64_t write_minutes = 0;
  int64_t downloads = 0;
  int64_t uploads = 0;
  int64_t download_kbytes = 0;
  int64_t upload_kbytes = 0;
  std::array<int64_t, 24> minutes_by_hour{};
  std::array<int64_t, 6> calls_by_speed{};  // local, 300, 1200, 2400, 4800, 9600
  std::array<int64_t, 256> reads_by_area{};
  std::array<int64_t, 256> uses_by_door{};
  std::array<int64_t, 256> downloads_by_dir{};
  int64_t days = 0;
};

void AddDay(const msgbase::DayStatsRecord& day, DayTotals* into);
// Every counter divided by the days (integer division); no days: zeros.
DayTotals Average(const DayTotals& sum);

enum class StatsView { kToday, kCumulative, kAverage };
// Today: the session's in-memory record. Cumulative: every stored day.
// Average: every stored day but today's, averaged.
DayTotals LoadView(Session& s, StatsView view);

void TodaysUtilization(Session& s);         // 38
void TodaysCallsBySpeed(Session& s);        // 39
void TodaysFileStatistics(Session& s);      // 40
void CumulativeUtilization(Session& s);     // 41
void CumulativeCallsBySpeed(Session& s);    // 42
void CumulativeFileStatistics(Session& s);  // 43
void AverageUseByHour(Session& s);          // 44
void TodaysUseByHour(Session& s);           // 45
void ComputerTypes(Session& s);             // 46
void ProtocolTimes(Session& s);             // 47
void ReadsPerArea(Session& s);              // 153
void UsesPerDoor(Session& s);               // 154
void DownloadsPerFileArea(Session& s);      // 155

// One row of an area graph.
struct GraphRow {
  std::string name;  // cut to 12
  int64_t value = 0;
};
// The graph's lines: an empty line, then per area (largest first, table order
// among equals, areas of value 0 left out) the name right-aligned in 15, "#"
// and 50 * value / largest stars, rounded.
std::vector<std::string> AreaGraphLines(std::vector<GraphRow> rows);
// /SIZEGRAPH and /UTILGRAPH; the exit code.
int AreaSizeGraph(Session& s, const std::vector<std::string>& args);
int AreaUseGraph(Session& s, const std::vector<std::string>& args);

void RegisterStatistics(HostRegistry& registry);

}  // namespace kite::host
