/*
 * Builds the usage screens and message-area graphs from the day records, the user file and the
 * board's tables. The day-based screens get a DayTotals from LoadView, which sums records through
 * AddDay and, for averages, divides them through Average. Cumulative screens 41 to 43 first store
 * the session's in-memory day, while the hourly and per-row screens read the stored days as they
 * are. The graphs collect one value per area, and AreaGraphLines sorts and scales them before
 * WriteGraph sends them to the screen, a file or the printer. Storage errors in the day records go
 * to FatalIfError.
 */
#include "host/users/statistics.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/report_output.h"
#include "host/core/session.h"
#include "host/io/fatal.h"
#include "host/io/session_io.h"
#include "host/users/listing.h"
#include "host/users/user_maintenance.h"
#include "msgbase/message_base.h"
#include "msgbase/util/dates.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::DayStatsRecord;
using msgbase::RightAligned;

// The sign tests must come before the casts, since a negative count turned unsigned would become a
// huge number. A whole of zero, as with no stored days, gives "0" instead of a division by zero.
std::string Pct(int64_t part, int64_t whole) {
  if (part < 0 || whole <= 0) return "0";
  return std::to_string(RoundedPercent(static_cast<uint64_t>(part), static_cast<uint64_t>(whole)));
}

// A total below zero or a count of zero or less gives 0, tested before the casts for the same
// reason as in Pct.
long Avg(int64_t total, int64_t count) {
  if (total < 0 || count <= 0) return 0;
  return RoundedRatio(static_cast<uint64_t>(total), static_cast<uint64_t>(count));
}

void Title(SessionIo& io, std::string_view title) {
  io.SendLine();
  ColoredLine(io, 12, title);
  io.SendLine();
}

// A label in the caller's colour and its value in white; the text's length.
size_t Labelled(SessionIo& io, std::string_view label, const std::string& value) {
  io.SendText(label);
  Colored(io, 15, value);
  return label.size() + value.size();
}

// Brings the second item of a row to column 30. " Downloads: 14" is 14 characters long, so 15
// spaces follow it.
void PadTo30(SessionIo& io, size_t used) { io.SendText(msgbase::ColumnGap(used, 29)); }

// Today's record, or every stored day with today's in-memory counts stored
// first so that the sum has them.
DayTotals TodayOrCumulative(Session& s, bool today) {
  if (today) return LoadView(s, StatsView::kToday);
  // Must run before LoadView, which reads stored days for this view and would miss the counts
  // still in memory. Without a loaded day there is nothing to store, and an unloaded record must
  // not be written to the file.
  if (s.today_loaded && s.analyzer != nullptr) FatalIfError(s.analyzer->SaveToday(s.today));
  return LoadView(s, StatsView::kCumulative);
}

void Utilization(Session& s, bool today) {
  SessionIo& io = s.io();
  const platform::DateTime now = s.platform().clock->Now();
  DayTotals t = TodayOrCumulative(s, today);
  // The current call is added to the local copy, so s.today keeps its value and showing the screen
  // twice does not count the minutes twice. It must happen before the parts below, whose
  // percentages are taken of this sum.
  t.minutes_used += std::max(0, s.MinutesOnline());
  // Time used is measured against the minutes that have passed: at 06:30 that is 390, so 90
  // minutes give 23%. The cumulative view takes 1440 per stored day, so 1680 minutes in 7 days are
  // 17% of 10080. At 00:00 the reference is 0 and Pct gives "0".
  const int64_t reference = today ? now.hour * 60 + now.minute : t.days * 1440;
  Title(io, today ? "Today's system ultization stats (minutes of usage)"
                  : "Total cumulative system ultization stats (minutes of usage)");
  Labelled(io, "     Time used: ",
           std::to_string(t.minutes_used) + ", " + Pct(t.minutes_used, reference) + "%");
  io.SendLine();
  const std::pair<const char*, int64_t> kParts[] = {
      {"    Time doors: ", t.door_minutes},   {"Time downloads: ", t.download_minutes},
      {"  Time uploads: ", t.upload_minutes}, {"     Time read: ", t.read_minutes},
      {"     Time post: ", t.write_minutes},
  };
  for (const auto& [label, minutes] : kParts) {
    Labelled(io, label, std::to_string(minutes) + ", " + Pct(minutes, t.minutes_used) + "%");
    io.SendLine();
  }
  io.SendLine();
}

void CallsBySpeed(Session& s, bool today) {
  SessionIo& io = s.io();
  const DayTotals t = TodayOrCumulative(s, today);
  // The sum has to be complete before the first row, because each row shows its share of it.
  int64_t total = 0;
  for (int64_t c : t.calls_by_speed) total += c;
  Title(io, today ? "Today's baud rate statistics (number of calls)"
                  : "Total cumulative baud rate statistics (number of calls)");
  // The order must match the speeds array in AddDay, since the index alone ties a label to its
  // counter. Another speed needs an entry in both places and a larger calls_by_speed.
  static constexpr const char* kLabels[] = {"      Local: ", "   300 baud: ", "  1200 baud: ",
                                            "  2400 baud: ", "  4800 baud: ", "  9600 baud: "};
  for (size_t i = 0; i < t.calls_by_speed.size(); ++i) {
    const int64_t c = t.calls_by_speed[i];
    Labelled(io, kLabels[i], RightAligned(std::to_string(c), 3) + ", " + Pct(c, total) + "%");
    io.SendLine();
  }
  ColoredLine(io, 2, "             ---");
  Labelled(io, "Total calls: ", std::to_string(total));
  io.SendLine();
  io.SendLine();
}

void FileStatistics(Session& s, bool today) {
  SessionIo& io = s.io();
  const DayTotals t = TodayOrCumulative(s, today);
  Title(io, today ? "Today's file system statistics." : "Total cumulative file system statistics.");
  struct Direction {
    const char* count_label;
    int64_t count;
    const char* avg_time;
    const char* time_label;
    int64_t minutes;
    const char* avg_kbytes;
    int64_t kbytes;
  };
  const Direction kDirections[] = {
      {" Downloads: ", t.downloads, "Average time/dload: ", "Dwnld-time: ", t.download_minutes,
       "Average kbyt/dload: ", t.download_kbytes},
      {"   Uploads: ", t.uploads, "Average time/uload: ", " Upld-time: ", t.upload_minutes,
       "Average kbyt/uload: ", t.upload_kbytes},
  };
  for (const Direction& d : kDirections) {
    size_t used = Labelled(io, d.count_label, std::to_string(d.count));
    // With no transfers the average is left out of the row, not shown as 0.
    if (d.count != 0) {
      PadTo30(io, used);
      io.SendText(d.avg_time);
      Colored(io, 15, std::to_string(Avg(d.minutes, d.count)));
    }
    io.SendLine();
    used = Labelled(io, d.time_label, std::to_string(d.minutes));
    // The kbyte average, like the kbyte line below, appears in today's view alone. With 300 kbytes
    // in 2 downloads it shows 150.
    if (today && d.count != 0) {
      PadTo30(io, used);
      io.SendText(d.avg_kbytes);
      Colored(io, 15, std::to_string(Avg(d.kbytes, d.count)));
    }
    io.SendLine();
    // Downloads are recognised by the second character of the label, a space in "   Uploads: ".
    // Changing the label's leading space would make this line vanish.
    if (today && d.count_label[1] == 'D') {
      Labelled(io, "Dwnld-Kbyt: ", std::to_string(d.kbytes));
      io.SendLine();
    }
  }
  io.SendLine();
}

void UseByHour(Session& s, StatsView view) {
  SessionIo& io = s.io();
  const DayTotals t = LoadView(s, view);
  // 0xB1 is the shaded block of the IBM PC character set. Callers without graphics get a plain
  // '#'.
  const char bar = s.user.graphics_mode != 0 ? '\xB1' : '#';
  for (int h = 0; h < 24; ++h) {
    Colored(io, 15, RightAligned(std::to_string(h), 2) + ":00 ");
    // Each hour starts with one mark of its own, so an hour without use still shows one character.
    // Minute 1 is the character after it.
    Colored(io, 12, std::string(1, bar));
    // An hour has 60 minutes; a damaged record must not draw a screenful.
    const int64_t minutes = std::clamp<int64_t>(t.minutes_by_hour[static_cast<size_t>(h)], 0, 60);
    Colored(io, 2, std::string(static_cast<size_t>(minutes), bar));
    io.SendLine();
  }
  // The base line is 61 long, the mark plus 60 minutes. In the scale below, the first '!' stands
  // in column 8, after the 6 characters of the hour and the mark, and so lies under minute 1.
  ColoredLine(io, 12, "      " + std::string(61, bar));
  const int saved = io.color();
  io.SetColor(15);
  io.SendLine();
  io.SendLine("       !        !         !         !         !         !         !");
  io.SendLine("       1        10        20        30        40        50        60");
  io.SendLine();
  io.SetColor(saved);
}

// Commands 153 to 155: one counter per table row.
struct CountsPerRow {
  const char* what;  // "messages read", "door accesses", "file downloads"
  std::vector<std::pair<std::string, int>> rows;  // name and counter index
  // Points to the DayTotals array to read, which lets one routine serve areas, doors and file
  // areas.
  const std::array<int64_t, 256> DayTotals::*counters;
};

// Asks for a view and prints the table. The first letter decides, in either case, and an empty or
// unknown answer means today. The days come straight from LoadView, so the cumulative view does
// not have counts of today that are not yet stored.
void ShowCountsPerRow(Session& s, const CountsPerRow& c) {
  SessionIo& io = s.io();
  Colored(io, 2, "[T]oday, [C]umulative, or [A]verage ? ");
  const int saved = io.color();
  io.SetColor(15);
  const std::string answer = msgbase::UpperCase(msgbase::Trim(io.InputText()));
  io.SetColor(saved);
  const char letter = answer.empty() ? 'T' : answer[0];
  const StatsView view = letter == 'C'   ? StatsView::kCumulative
                         : letter == 'A' ? StatsView::kAverage
                                         : StatsView::kToday;
  const DayTotals t = LoadView(s, view);
  io.SendLine();
  std::string heading;
  if (view == StatsView::kAverage) {
    heading = std::string("Average ") + c.what + " per day";
  } else if (view == StatsView::kCumulative) {
    heading =
        std::string("Total ") + c.what + " for a period of " + std::to_string(t.days) + " days.";
  } else {
    heading = std::string("Todays ") + c.what + ".";
  }
  ColoredLine(io, 14, heading);
  io.SendLine();
  // A cell takes 23 columns: 16 for the dotted label, a space and 6 for the value. The column goes
  // 1, 24, 47, 70 and the line ends once it passes 60, so three cells fit on a row.
  int column = 1;
  for (const auto& [name, index] : c.rows) {
    std::string label = msgbase::Cut(name, 15);
    // The name was cut to 15, so at least one dot always separates it from the value.
    label.resize(16, '.');
    Colored(io, 2, label + " ");
    // Table numbers come from the board's configuration and may lie outside the array. Those show
    // 0, as does 0 itself, a slot that AddDay does not fill.
    const int64_t n = index >= 1 && index <= 255 ? (t.*c.counters)[static_cast<size_t>(index)] : 0;
    const std::string value = msgbase::LeftAligned(std::to_string(n), 6);
    Colored(io, 15, value);
    column += static_cast<int>(label.size() + 1 + value.size());
    if (column > 60) {
      io.SendLine();
      column = 1;
    }
  }
  // Ends a row that is partly filled. After a full row the line has already ended and column is
  // back at 1.
  if (column > 1) io.SendLine();
  io.SendLine();
}

std::string AreaShownName(const AreaEntry& a) {
  std::string name = a.name;
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

// INTO <file>/PRINTER anywhere in the arguments, any case.
std::string IntoArgument(const std::vector<std::string>& args, bool* missing) {
  *missing = false;
  // The search starts at 2 because the node number and the switch itself come first. The first
  // INTO wins. An empty result with *missing false means that no INTO was given, which WriteGraph
  // must tell apart from INTO without a name.
  for (size_t i = 2; i < args.size(); ++i) {
    if (msgbase::UpperCase(args[i]) != "INTO") continue;
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      *missing = true;
      return {};
    }
    return args[i + 1];
  }
  return {};
}

// Opens the target before building any line, so a refused name ends with exit code 1 and no graph.
// Without INTO the target name is empty and the graph goes to the session's screen.
int WriteGraph(Session& s, const std::vector<std::string>& args,
               const std::vector<GraphRow>& rows) {
  SessionIo& io = s.io();
  bool missing = false;
  const std::string into = IntoArgument(args, &missing);
  if (missing) {
    io.SendLine("INTO needs a file name or PRINTER.");
    return 1;
  }
  ReportOutput out;
  if (Status st = out.Open(s, into); !st.ok()) {
    io.SendLine("The graph cannot go there: " + st.ToString());
    return 1;
  }
  const std::vector<std::string> lines = AreaGraphLines(rows);
  for (const std::string& line : lines) out.Line(line);
  out.PageBreak();
  // AreaGraphLines returns its empty first line even without areas, so fewer than two lines means
  // there was nothing to draw. The message goes to the session, not into the report, and the exit
  // code stays 0.
  if (lines.size() < 2) io.SendLine("No message area to graph: every area counts 0.");
  // Writing can still fail at this point, so success is reported only after Finish.
  if (Status st = out.Finish(); !st.ok()) {
    io.SendLine("The graph could not be written: " + st.ToString());
    return 1;
  }
  return 0;
}

// The areas in table order, at most 249, with their values.
template <typename ValueFn>
std::vector<GraphRow> AreaRows(Session& s, ValueFn value) {
  std::vector<GraphRow> rows;
  for (const AreaEntry& a : s.control.areas) {
    // The limit is tested before value(a) is called, so areas past it are neither read nor
    // reported. In AreaSizeGraph that call can print an error and set the exit code.
    if (rows.size() >= 249) break;
    rows.push_back({msgbase::Cut(AreaShownName(a), 12), value(a)});
  }
  return rows;
}

}  // namespace

// Adds one day to the sums and counts it in days, which Average later divides by, so each record
// must be passed once.
void AddDay(const DayStatsRecord& d, DayTotals* t) {
  t->minutes_used += d.minutes_used;
  t->download_minutes += d.download_minutes;
  t->upload_minutes += d.upload_minutes;
  t->door_minutes += d.door_minutes;
  t->read_minutes += d.read_minutes;
  t->write_minutes += d.write_minutes;
  t->downloads += d.downloads;
  t->uploads += d.uploads;
  t->download_kbytes += d.download_kbytes;
  t->upload_kbytes += d.upload_kbytes;
  for (size_t h = 0; h < 24; ++h) t->minutes_by_hour[h] += d.minutes_by_hour[h];
  const int32_t speeds[6] = {d.calls_local, d.calls_300,  d.calls_1200,
                             d.calls_2400,  d.calls_4800, d.calls_9600};
  for (size_t i = 0; i < 6; ++i) t->calls_by_speed[i] += speeds[i];
  // Starts at 1, which leaves slot 0 of the three tables at zero. Numbers of areas, doors and file
  // areas run from 1 to 255 here.
  for (size_t n = 1; n < 256; ++n) {
    t->reads_by_area[n] += d.reads_by_area[n];
    t->uses_by_door[n] += d.uses_by_door[n];
    t->downloads_by_dir[n] += d.downloads_by_dir[n];
  }
  ++t->days;
}

// Division drops the fraction: 15 door uses in 6 days give 2. The number of days is carried over,
// and with none the counters stay zero.
DayTotals Average(const DayTotals& sum) {
  DayTotals a;
  a.days = sum.days;
  if (sum.days <= 0) return a;
  const int64_t d = sum.days;
  // Lists the single counters by member pointer. A counter added to DayTotals must be named here
  // and in AddDay, or it shows 0 in averages.
  for (int64_t DayTotals::*f :
       {&DayTotals::minutes_used, &DayTotals::download_minutes, &DayTotals::upload_minutes,
        &DayTotals::door_minutes, &DayTotals::read_minutes, &DayTotals::write_minutes,
        &DayTotals::downloads, &DayTotals::uploads, &DayTotals::download_kbytes,
        &DayTotals::upload_kbytes}) {
    a.*f = sum.*f / d;
  }
  for (size_t h = 0; h < 24; ++h) a.minutes_by_hour[h] = sum.minutes_by_hour[h] / d;
  for (size_t i = 0; i < 6; ++i) a.calls_by_speed[i] = sum.calls_by_speed[i] / d;
  for (size_t n = 0; n < 256; ++n) {
    a.reads_by_area[n] = sum.reads_by_area[n] / d;
    a.uses_by_door[n] = sum.uses_by_door[n] / d;
    a.downloads_by_dir[n] = sum.downloads_by_dir[n] / d;
  }
  return a;
}

DayTotals LoadView(Session& s, StatsView view) {
  DayTotals t;
  if (view == StatsView::kToday) {
    if (s.today_loaded) AddDay(s.today, &t);
    return t;
  }
  if (s.analyzer == nullptr) return t;
  // The loaded record's date goes before the clock, so after midnight the average still leaves out
  // the day that the session is counting.
  const std::string today =
      s.today_loaded ? s.today.date : msgbase::DateMMDDYY(s.platform().clock->Now());
  FatalIfError(s.analyzer->ForEachDay([&](const DayStatsRecord& d) {
    // Today is not over yet and would pull the average down. Skipped days are not counted in days
    // either.
    if (view == StatsView::kAverage && d.date == today) return;
    AddDay(d, &t);
  }));
  return view == StatsView::kAverage ? Average(t) : t;
}

void TodaysUtilization(Session& s) { Utilization(s, true); }
void TodaysCallsBySpeed(Session& s) { CallsBySpeed(s, true); }
void TodaysFileStatistics(Session& s) { FileStatistics(s, true); }
void CumulativeUtilization(Session& s) { Utilization(s, false); }
void CumulativeCallsBySpeed(Session& s) { CallsBySpeed(s, false); }
void CumulativeFileStatistics(Session& s) { FileStatistics(s, false); }
void AverageUseByHour(Session& s) { UseByHour(s, StatsView::kAverage); }
void TodaysUseByHour(Session& s) { UseByHour(s, StatsView::kToday); }

void ComputerTypes(Session& s) {
  SessionIo& io = s.io();
  std::array<uint64_t, 30> counts{};
  uint64_t total = 0;
  ForEachUser(s, [&](uint32_t, const msgbase::UserRecord& u) {
    // The test for 30 keeps the index inside counts. Users skipped here are also missing from
    // total, so the percentages refer to counted users. A type below 30 that the table does not
    // name still counts in total, and the rows can then add up to less than 100%.
    if (u.access_level == 0 || u.computer_type >= 30) return true;
    ++counts[u.computer_type];
    ++total;
    return true;
  });
  io.SendLine();
  for (const ComputerEntry& c : s.control.computers) {
    std::string label = c.name;
    // Short names are filled with dots to 24. Longer ones are kept whole and push their value to
    // the right.
    if (label.size() < 24) label.resize(24, '.');
    io.SendText(label);
    const uint64_t n = c.number < 30 ? counts[c.number] : 0;
    ColoredLine(
        io, 15,
        RightAligned(std::to_string(n), 3) + ", " + std::to_string(RoundedPercent(n, total)) + "%");
  }
  io.SendLine();
}

void ProtocolTimes(Session& s) {
  SessionIo& io = s.io();
  io.SendLine();
  ColoredLine(io, 2, "Protocol times in minutes for a file size of 64,000 bytes");
  io.SendLine();
  ColoredLine(io, 14, "Protocol name    300 baud  1200 baud  2400 baud  4800 baud  9600 baud");
  ColoredLine(io, 14, "---------------  --------  ---------  ---------  ---------  ---------");
  for (const ProtocolEntry& p : s.control.protocols) {
    std::string row = msgbase::Fit(msgbase::Cut(p.name, 15), 17);
    for (int baud : {300, 1200, 2400, 4800, 9600}) {
      char cell[32];
      // Minutes are 64000 * efficiency / baud, so a larger efficiency means a longer time: 0.2 at
      // 300 baud gives 42.667 and 0.1 gives 21.333. The widths 8 and 9 match the headings "300
      // baud" and "1200 baud".
      std::snprintf(cell, sizeof cell, "%*.3f", baud == 300 ? 8 : 9, 64000.0 * p.efficiency / baud);
      row += cell;
      row += "  ";
    }
    ColoredLine(io, 15, row);
  }
}

void ReadsPerArea(Session& s) {
  CountsPerRow c{"messages read", {}, &DayTotals::reads_by_area};
  for (const AreaEntry& a : s.control.areas) c.rows.push_back({AreaShownName(a), a.number});
  ShowCountsPerRow(s, c);
}

void UsesPerDoor(Session& s) {
  CountsPerRow c{"door accesses", {}, &DayTotals::uses_by_door};
  for (const DoorEntry& d : s.control.doors) {
    // The door's letter is its counter index, so door 'A' reads slot 65. The cast keeps characters
    // above 127 from becoming negative.
    c.rows.push_back({d.description, static_cast<unsigned char>(d.id)});
  }
  ShowCountsPerRow(s, c);
}

void DownloadsPerFileArea(Session& s) {
  CountsPerRow c{"file downloads", {}, &DayTotals::downloads_by_dir};
  for (const FileAreaEntry& f : s.control.file_areas) c.rows.push_back({f.name, f.number});
  ShowCountsPerRow(s, c);
}

// Takes the rows by value because it removes and sorts them. The stable sort is what keeps equal
// areas in table order.
std::vector<std::string> AreaGraphLines(std::vector<GraphRow> rows) {
  rows.erase(
      std::remove_if(rows.begin(), rows.end(), [](const GraphRow& r) { return r.value <= 0; }),
      rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const GraphRow& a, const GraphRow& b) { return a.value > b.value; });
  std::vector<std::string> lines = {""};
  if (rows.empty()) return lines;
  // Rows of 0 or less are gone by now, so largest is at least 1 and safe to divide by.
  const int64_t largest = rows.front().value;
  for (const GraphRow& r : rows) {
    // Adding half the divisor rounds to the nearest star in whole numbers. A value of 2 against a
    // largest of 3 gives (200 + 3) / 6 = 33. An area far below the largest, such as 1 against
    // 1000, keeps its row but gets no star.
    const int64_t stars = (50 * r.value * 2 + largest) / (2 * largest);
    lines.push_back(RightAligned(r.name, 15) + "#" + std::string(static_cast<size_t>(stars), '*'));
  }
  return lines;
}

int AreaSizeGraph(Session& s, const std::vector<std::string>& args) {
  s.io().SendLine("Standby, calculating and sorting message areas");
  msgbase::MessageBase base(s.fs());
  base.SetMessageBasePath(s.config().msg_path);
  int code = 0;
  const auto rows = AreaRows(s, [&](const AreaEntry& a) -> int64_t {
    // One reader serves all areas, so the format must be set again before each is read, as it
    // depends on the area's kind.
    base.SetAreaFormat(msgbase::BoardAreaFormat(s.vxms || s.config().vxms, a.kind == kAreaKindNet));
    auto high = base.HighestMessage(a.base_name, a.Folder());
    if (!high.ok()) {
      // An area that cannot be read is named, and counts 0.
      s.io().SendLine("Area " + std::to_string(a.number) + ": " + high.status().ToString());
      code = 1;
      return 0;
    }
    // The value is the highest message number, not a count of messages, so gaps left in the
    // numbering make an area look larger.
    return *high;
  });
  const int written = WriteGraph(s, args, rows);
  // An unreadable area does not stop the graph, but it turns an otherwise good run into exit code
  // 1.
  return written != 0 ? written : code;
}

int AreaUseGraph(Session& s, const std::vector<std::string>& args) {
  s.io().SendLine("Standby, calculating and sorting message areas");
  std::array<int64_t, msgbase::kMaxLastreadArea + 1> readers{};
  ForEachUser(s, [&](uint32_t, const msgbase::UserRecord& u) {
    for (int n = 1; n <= msgbase::kMaxLastreadArea; ++n) {
      const uint16_t lr = u.last_read[static_cast<size_t>(n)];
      // A pointer of 0 means never read, and the bare offset marks an ignored area without reads.
      // The offset plus a number is an ignored area that was read, and it counts as a reader. No
      // access level is tested, so locked-out users count here, unlike in ComputerTypes.
      if (lr != 0 && lr != msgbase::kIgnoredLastreadOffset) ++readers[static_cast<size_t>(n)];
    }
    return true;
  });
  const auto rows = AreaRows(s, [&](const AreaEntry& a) -> int64_t {
    return a.number >= 1 && a.number < msgbase::kMaxLastreadArea
               ? readers[static_cast<size_t>(a.number)]
               : 0;
  });
  return WriteGraph(s, args, rows);
}

// Ties the numbers of the menu commands to their screens. The two batch switches take the command
// line as well and return an exit code.
void RegisterStatistics(HostRegistry& r) {
  r.Command(38, TodaysUtilization, {.help = "today's usage"});
  r.Command(39, TodaysCallsBySpeed, {.help = "today's calls by speed"});
  r.Command(40, TodaysFileStatistics, {.help = "today's file statistics"});
  r.Command(41, CumulativeUtilization, {.help = "total usage"});
  r.Command(42, CumulativeCallsBySpeed, {.help = "total calls by speed"});
  r.Command(43, CumulativeFileStatistics, {.help = "total file statistics"});
  r.Command(44, AverageUseByHour, {.help = "average use by hour"});
  r.Command(45, TodaysUseByHour, {.help = "today's use by hour"});
  r.Command(46, ComputerTypes, {.help = "computer types of the users"});
  r.Command(47, ProtocolTimes, {.help = "protocol transfer times"});
  r.Command(153, ReadsPerArea, {.help = "messages read per area"});
  r.Command(154, UsesPerDoor, {.help = "door use per door"});
  r.Command(155, DownloadsPerFileArea, {.help = "downloads per file area"});
  r.BatchSwitch("/SIZEGRAPH", AreaSizeGraph);
  r.BatchSwitch("/UTILGRAPH", AreaUseGraph);
}

}  // namespace kite::host
