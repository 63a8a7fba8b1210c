/*
 * Parses control file text into a ControlFile and answers lookups on it. LoadControlFile reads the
 * file and ParseControlFile runs a Parser over it, which hands table sections to ReadSection row
 * by row and other lines to Keyword. Problems with the content are gathered as numbered warnings
 * instead of being returned as errors. Order in the text matters where rows refer to earlier ones:
 * DESCTABLE needs the areas, CON2TABLE, CON3TABLE and LINKMSGAREA the conferences, OPTIONTABLE the
 * votes. ParseReaderAreaTable is a separate path that reads only AREATABLE sections and shares
 * AreaRow.
 */
#include "msgbase/config/control_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

#include "msgbase/config/control_keywords.h"
#include "msgbase/util/strings.h"

namespace kite::msgbase {

namespace {

// Counts the keyword itself, so a line carries at most nine values after it.
constexpr size_t kMaxValues = 10;
// Further characters of a value are dropped; they do not start a new value.
constexpr size_t kMaxValueLength = 75;
constexpr size_t kMaxMenuNames = 20;
constexpr size_t kMaxZipExts = 20;
constexpr int kMaxArea = 200;        // areas with a lastread word of their own
constexpr int kMaxConference = 188;  // conferences with a member byte of their own
constexpr int kMaxVote = 11;         // votes with an answer byte of their own

// An empty column gives 0, which matches none of the letters tested below, so the default case
// applies.
char FirstUpper(std::string_view s) { return s.empty() ? 0 : UpperChar(s[0]); }

// Collects the problems of one read, with the line they were found on.
class Reporter {
 public:
  // The list may be null, in which case warnings are dropped; otherwise it must outlive the
  // reporter.
  explicit Reporter(std::vector<std::string>* out) : out_(out) {}
  void set_line(int line) { line_ = line; }
  void Warn(const std::string& text) {
    if (out_) out_->push_back("Line " + std::to_string(line_) + ": " + text);
  }

 private:
  std::vector<std::string>* out_;
  int line_ = 0;
};

// A byte setting or column: values outside 0..255 become 255. Keeping the low
// 8 bits would turn 256 into 0, which opens a sysop-only setting to everybody.
uint8_t ToByte(long v, std::string_view what, Reporter& rep) {
  if (v >= 0 && v <= 255) return static_cast<uint8_t>(v);
  rep.Warn(std::string(what) + " " + std::to_string(v) + " is not 0..255; taken as 255");
  return 255;
}

// Text that is not a number arrives as 0 and passes without a warning; figures such as 256 or -1
// are reported.
uint8_t ByteColumn(const std::string& text, std::string_view what, Reporter& rep) {
  return ToByte(TextToNumber(text), what, rep);
}

AccessSpec AccessColumn(const std::string& text, Reporter& rep) {
  AccessSpec spec;
  if (!ParseAccessSpec(text, &spec)) {
    rep.Warn("access '" + text + "' is not a level with flags A-H; row made sysop-only (255)");
  }
  // On failure ParseAccessSpec has already set level 255 and cleared the flags, so the result
  // needs no repair here.
  return spec;
}

// The source split into lines (CR LF or LF; a DOS end-of-file mark ends it).
class LineSource {
 public:
  // Holds a view, not a copy: the text must outlive this object and the lines it hands out.
  explicit LineSource(std::string_view text) : text_(text) {
    size_t eof = text_.find('\x1a');
    if (eof != std::string_view::npos) text_ = text_.substr(0, eof);
  }
  bool Next(std::string_view* line) {
    // A text that ends in a newline yields no extra empty line, because pos_ then equals the size.
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view l = text_.substr(pos_, end - pos_);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    pos_ = end + 1;
    // Skipped and blank lines count too, so the numbers in warnings match the lines of the file.
    ++number_;
    *line = l;
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

// An empty line counts as blank, which is why callers can look at line[0] once this has returned
// false.
bool BlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Reads the rows of one section, calling `row` for each. False when the end
// line never came.
bool ReadSection(LineSource& src, Reporter& rep, const std::string& name,
                 const std::function<void(std::string_view)>& row) {
  const std::string end = "END" + name;
  std::string_view line;
  while (src.Next(&line)) {
    rep.set_line(src.number());
    // The end line must stand alone: with a blank or a comment on it, it is not recognised and
    // would be read as a row.
    if (UpperCase(line) == end) return true;
    if (BlankLine(line) || line[0] == ';') continue;
    row(line);
  }
  return false;
}

// Reads c[0] to c[8], so the row must come from SplitRow with at least nine columns; SplitRow
// leaves the missing ones empty. The number is not checked here, so callers pass the result
// through AreaNumberFits.
AreaEntry AreaRow(const std::vector<std::string>& c, bool plain_level, Reporter& rep) {
  AreaEntry a;
  a.number = static_cast<int>(TextToNumber(c[0]));
  a.base_name = UpperCase(Cut(c[1], 25));
  a.name = Cut(c[2], 25);
  // A blank ends a column, so names use "_" in its place: "Main_Hall" is stored as "Main Hall".
  std::replace(a.name.begin(), a.name.end(), '_', ' ');
  a.path = UpperCase(Cut(c[3], 60));
  switch (FirstUpper(c[4])) {
    case 'N':
      a.kind = kAreaKindNet;
      break;
    case 'B':
      a.kind = kAreaKindB;
      break;
    case 'A':
      a.kind = kAreaKindAuto;
      break;
    case 'I':
      // Sets only the flag; the kind keeps its default.
      a.international = true;
      break;
    default:
      break;  // 'E' and unknown letters: echomail
  }
  a.privacy = FirstUpper(c[5]);
  a.reserved = FirstUpper(c[6]);
  // With plain_level the column is a bare number, so "50A" is refused here, while AccessColumn
  // reads it as level 50 with flag A.
  if (plain_level) {
    long level = 0;
    // TextToNumber returns 0 for text that is not a number, so without this test a word such as
    // "x" would read as level 0.
    const bool digits = !c[7].empty() && std::all_of(c[7].begin(), c[7].end(), [](char ch) {
      return std::isdigit(static_cast<unsigned char>(ch));
    });
    if (digits) {
      level = TextToNumber(c[7]);
    } else {
      rep.Warn("area access '" + c[7] + "' is not a number; area made sysop-only (255)");
      level = 255;
    }
    a.access.level = ToByte(level, "area access level", rep);
  } else {
    a.access = AccessColumn(c[7], rep);
  }
  a.purge_count = static_cast<int>(TextToNumber(c[8]));
  return a;
}

// The upper limit also lets ConferenceRow and LinkArea store an accepted number in a uint8_t
// without loss.
bool AreaNumberFits(int number, Reporter& rep) {
  if (number >= 1 && number <= kMaxArea) return true;
  rep.Warn("area " + std::to_string(number) + " is outside 1..200; row ignored");
  return false;
}

// Makes one pass over the text and writes straight into the ControlFile, which must outlive the
// parser. Use one object for one Run, since the count of menu names carries on from call to call.
class Parser {
 public:
  explicit Parser(ControlFile* cf) : cf_(cf), rep_(&cf->warnings) {}

  void Run(std::string_view text) {
    LineSource src(text);
    std::string_view line;
    std::string first = "XXXXX";
    while (src.Next(&line)) {
      rep_.set_line(src.number());
      if (line.size() < 2 || line[0] == ':' || line[0] == ';') continue;
      std::vector<std::string> v = SplitKeywordLine(line);
      first = UpperCase(v[0]);
      if (const TableSection* section = FindTableSection(first)) {
        const int start = src.number();
        if (section->creates_rows) ClearTable(first);
        const size_t columns = section->columns.size();
        if (!ReadSection(src, rep_, first,
                         [&](std::string_view row) { Row(first, SplitRow(row, columns)); })) {
          // The source is at its end by now, so the line is set back to make the warning point at
          // the section's opening line.
          rep_.set_line(start);
          rep_.Warn(first + " has no END" + first + " line; its rows up to the end are kept");
        }
      }
      Keyword(first, v);
      // Leaves the loop instead of returning, so Finish still makes its check.
      if (first == "QUIT") break;
    }
    Finish();
  }

 private:
  // A section that creates rows replaces what an earlier one of its name read.
  void ClearTable(const std::string& section) {
    if (section == "MAINMENUTABLE") cf_->menus.clear();
    if (section == "AREATABLE") cf_->areas.clear();
    if (section == "CONFERENCETABLE") cf_->conferences.clear();
    if (section == "DOORTABLE") cf_->doors.clear();
    if (section == "ACCESSTABLE") cf_->access.clear();
    if (section == "DIRTABLE") cf_->dirs.clear();
    if (section == "PROTOCOLTABLE") cf_->protocols.clear();
    if (section == "FILEAREATABLE") cf_->file_areas.clear();
    if (section == "COMPTABLE") cf_->computers.clear();
    if (section == "TOPICTABLE") cf_->topics.clear();
    if (section == "VOTETABLE") cf_->votes.clear();
  }

  // Each branch reads fixed column indexes, so c must have the column count listed for its
  // section. Columns absent from the row are empty strings and turn into 0 or empty fields.
  void Row(const std::string& section, const std::vector<std::string>& c) {
    if (section == "MAINMENUTABLE") return MenuRow(c);
    if (section == "AREATABLE") {
      AreaEntry a = AreaRow(c, false, rep_);
      if (AreaNumberFits(a.number, rep_)) cf_->areas.push_back(std::move(a));
      return;
    }
    if (section == "DESCTABLE") {
      // A description for an unknown area is dropped without a warning.
      const int n = static_cast<int>(TextToNumber(c[0]));
      for (auto& a : cf_->areas) {
        if (a.number == n) {
          a.description = Cut(c[1], 60);
          break;
        }
      }
      return;
    }
    if (section == "CONFERENCETABLE") return ConferenceRow(c);
    if (section == "CON2TABLE") {
      // Fills in a conference already read; a row for an unknown number changes nothing.
      if (ConferenceEntry* e = Conference(c[0])) {
        e->sigop = Cut(c[1], 30);
        e->menu_file = Cut(c[2], 60);
        e->help_file = Cut(c[3], 60);
      }
      return;
    }
    if (section == "CON3TABLE") {
      if (ConferenceEntry* e = Conference(c[0])) e->description = Cut(c[1], 60);
      return;
    }
    if (section == "DOORTABLE") {
      DoorEntry d;
      // Stored in upper case because FindDoor compares against an upper-cased id.
      d.id = FirstUpper(c[0]);
      d.access = AccessColumn(c[1], rep_);
      d.mode = FirstUpper(c[2]);
      d.command = Cut(c[3], 60);
      d.description = Cut(c[4], 60);
      cf_->doors.push_back(std::move(d));
      return;
    }
    if (section == "ACCESSTABLE") {
      AccessEntry e;
      e.level = ByteColumn(c[0], "access level", rep_);
      e.name = Cut(c[1], 30);
      e.post_ratio = ByteColumn(c[2], "post ratio", rep_);
      e.upload_ratio = ByteColumn(c[3], "upload ratio", rep_);
      e.logon_conference = ByteColumn(c[4], "logon conference", rep_);
      e.time_limit = ByteColumn(c[5], "time limit", rep_);
      e.file_area_list_file = Cut(c[6], 255);
      e.area_list_file = Cut(c[7], 255);
      e.door_list_file = Cut(c[8], 255);
      cf_->access.push_back(std::move(e));
      return;
    }
    if (section == "DIRTABLE") {
      DirEntry d;
      d.number = ByteColumn(c[0], "directory number", rep_);
      d.second = ByteColumn(c[1], "directory column 2", rep_);
      d.upload = FirstUpper(c[2]) == 'U';
      d.path = Cut(c[3], 60);
      cf_->dirs.push_back(std::move(d));
      return;
    }
    if (section == "PROTOCOLTABLE") {
      ProtocolEntry p;
      p.letter = FirstUpper(c[0]);
      p.name = Cut(c[1], 20);
      const char style = FirstUpper(c[2]);
      // "B" implies batch: "Y" sets batch alone, "B" sets both, and any other letter sets neither.
      p.batch = style == 'Y' || style == 'B';
      p.bidirectional = style == 'B';
      p.efficiency = ReadReal(c[3]);
      p.description = Cut(c[4], 60);
      cf_->protocols.push_back(std::move(p));
      return;
    }
    if (section == "FILEAREATABLE") {
      FileAreaEntry f;
      f.number = ByteColumn(c[0], "file area number", rep_);
      f.access = AccessColumn(c[1], rep_);
      f.name = Cut(c[2], 20);
      f.description = Cut(c[3], 60);
      cf_->file_areas.push_back(std::move(f));
      return;
    }
    if (section == "COMPTABLE") {
      cf_->computers.push_back({ByteColumn(c[0], "computer number", rep_), Cut(c[1], 40)});
      return;
    }
    if (section == "TOPICTABLE") {
      TopicEntry t;
      t.number = ByteColumn(c[0], "topic number", rep_);
      t.name = Cut(c[1], 25);
      t.text_file = Cut(c[2], 255);
      t.area = ByteColumn(c[3], "topic area", rep_);
      t.vote = ByteColumn(c[4], "topic vote", rep_);
      t.description = Cut(c[5], 80);
      cf_->topics.push_back(std::move(t));
      return;
    }
    if (section == "VOTETABLE") {
      const long n = TextToNumber(c[0]);
      // Checked while still a long; cast first, 257 would turn into vote 1.
      if (n < 1 || n > kMaxVote) {
        rep_.Warn("vote " + std::to_string(n) + " is outside 1..11; row ignored");
        return;
      }
      VoteEntry v;
      v.number = static_cast<uint8_t>(n);
      v.name = Cut(c[1], 20);
      v.mandatory = FirstUpper(c[2]) == 'Y';
      v.text_file = Cut(c[3], 80);
      v.description = Cut(c[4], 80);
      cf_->votes.push_back(std::move(v));
      return;
    }
    if (section == "OPTIONTABLE") {
      const long vote = TextToNumber(c[0]);
      const long answer = TextToNumber(c[1]);
      // The answer number is used directly as an index into answers, so it has to be limited to
      // 1..10 first. This drop gives no warning.
      if (answer < 1 || answer > 10) return;
      for (auto& v : cf_->votes) {
        if (v.number == vote) {
          v.answers[answer] = Cut(c[2], 60);
          break;
        }
      }
      return;
    }
  }

  void MenuRow(const std::vector<std::string>& c) {
    MenuEntry m;
    m.menu = ByteColumn(c[0], "menu number", rep_);
    m.key = FirstUpper(c[1]);
    m.access = AccessColumn(c[2], rep_);
    // This column can hold two letters: the first picks the audience, the second asks for a pause.
    // "VP" is validated callers with a pause.
    switch (FirstUpper(c[3])) {
      case 'V':
        m.audience = Audience::kValidated;
        break;
      case 'U':
        m.audience = Audience::kUnvalidated;
        break;
      default:
        m.audience = Audience::kAll;
        break;
    }
    // The length test must come first, since substr(1) on an empty string throws.
    m.pause = c[3].size() > 1 && FirstUpper(c[3].substr(1)) == 'P';
    m.post_ratio_check = FirstUpper(c[4]) == 'Y';
    m.upload_ratio_check = FirstUpper(c[5]) == 'Y';
    m.command = static_cast<int>(TextToNumber(c[6]));
    m.description = Cut(c[7], 60);
    cf_->menus.push_back(std::move(m));
  }

  void ConferenceRow(const std::vector<std::string>& c) {
    const long n = TextToNumber(c[0]);
    if (n < 1 || n > kMaxConference) {
      rep_.Warn("conference " + std::to_string(n) + " is outside 1..188; row ignored");
      return;
    }
    ConferenceEntry e;
    e.number = static_cast<uint8_t>(n);
    e.name = Cut(c[1], 30);
    e.first_area = static_cast<int>(TextToNumber(c[2]));
    e.file_area = ByteColumn(c[3], "conference file area", rep_);
    e.access = AccessColumn(c[4], rep_);
    e.welcome_file = Cut(c[5], 60);
    e.welcome_count = ByteColumn(c[6], "welcome count", rep_);
    e.bulletin_file = Cut(c[7], 60);
    e.bulletin_count = ByteColumn(c[8], "bulletin count", rep_);
    // 0 means no first area and raises no warning. Adding it here puts it ahead of areas linked
    // later by LINKMSGAREA.
    if (e.first_area != 0 && AreaNumberFits(e.first_area, rep_)) {
      e.areas.push_back(static_cast<uint8_t>(e.first_area));
    }
    cf_->conferences.push_back(std::move(e));
  }

  // Text that is not a number becomes 0, which matches nothing because stored numbers start at 1.
  // The pointer goes into the vector, so it must not be kept while conferences are added.
  ConferenceEntry* Conference(const std::string& number) {
    const long n = TextToNumber(number);
    for (auto& e : cf_->conferences) {
      if (e.number == n) return &e;
    }
    return nullptr;
  }

  static double ReadReal(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    // strtod sets errno only on a range error and does not clear it, so an old value would
    // otherwise make a good number read as 0.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be used up: "1.5x" gives 0, not 1.5.
    if (errno != 0 || end != text.c_str() + text.size()) return 0;
    return v;
  }

  // Tries the text, number and flag tables in turn and returns at the first match; what remains
  // are words needing code of their own. Simple settings are stored through the member pointer in
  // their table entry, so they need no branch here.
  void Keyword(const std::string& word, const std::vector<std::string>& v) {
    HostConfig& c = cf_->config;
    // Only the first value counts for simple settings; without one, text becomes empty and numbers
    // become 0.
    const std::string arg = v.size() > 1 ? v[1] : std::string();
    for (const auto& t : TextKeywords()) {
      if (word == t.word) {
        c.*t.field = Cut(arg, t.width);
        return;
      }
    }
    for (const auto& n : NumberKeywords()) {
      if (word == n.word) {
        const long value = TextToNumber(arg);
        // The cast to int loses nothing, because TextToNumber keeps its results within int.
        c.*n.field =
            n.form == NumberForm::kByte ? ToByte(value, n.word, rep_) : static_cast<int>(value);
        return;
      }
    }
    for (const auto& f : FlagKeywords()) {
      if (word == f.word) {
        // Naming the word is enough; values after it are ignored.
        c.*f.field = true;
        return;
      }
    }
    // The keywords read below are those of the reference's own list: one left
    // out of it is not read at all.
    const auto others = OtherKeywords();
    if (std::none_of(others.begin(), others.end(),
                     [&](const OtherKeyword& o) { return word == o.word; })) {
      return;
    }
    if (word == "ATTACHPATH") {
      // Paths from repeated lines add up. Empty values are skipped wherever they stand, so this
      // branch does not need the trimmed count below.
      for (size_t i = 1; i < v.size(); ++i) {
        if (!v[i].empty()) c.attach_paths.push_back(Cut(v[i], 255));
      }
      return;
    }
    // A trailing separator (a space before a comment) leaves an empty last
    // value; it must not take a menu slot or an extension place.
    size_t listed = v.size();
    while (listed > 1 && v[listed - 1].empty()) --listed;
    if (word == "LOGLEVEL") {
      // Compared as written, so "verbose" in lower case leaves it off.
      c.log_verbose = arg == "VERBOSE";
    } else if (word == "MENUS") {
      for (size_t i = 1; i < listed; ++i) {
        if (menu_names_ >= kMaxMenuNames) {
          rep_.Warn("more than 20 MENUS names; '" + v[i] + "' ignored");
          continue;
        }
        // Names fill from index 1, up to 20. An empty value between others keeps its place: "A,,C"
        // puts C in slot 3.
        c.menu_names[++menu_names_] = Cut(v[i], 25);
      }
    } else if (word == "ZIPEXTS") {
      for (size_t i = 1; i < listed; ++i) {
        // The list itself is the counter, so the limit covers all ZIPEXTS lines together.
        if (c.zip_exts.size() >= kMaxZipExts) {
          rep_.Warn("more than 20 ZIPEXTS extensions; '" + v[i] + "' ignored");
          continue;
        }
        c.zip_exts.push_back(Cut(v[i], 3));
      }
    } else if (word == "LINKMSGAREA") {
      LinkArea(v);
    }
  }

  void LinkArea(const std::vector<std::string>& v) {
    const long conf = v.size() > 1 ? TextToNumber(v[1]) : 0;
    const long area = v.size() > 2 ? TextToNumber(v[2]) : 0;
    // A missing or non-numeric value arrives as 0 and the line is ignored without a warning, as is
    // one naming an unknown conference.
    if (conf == 0 || area == 0) return;
    ConferenceEntry* e = nullptr;
    for (auto& c : cf_->conferences) {
      if (c.number == conf) {
        e = &c;
        break;
      }
    }
    if (e == nullptr) return;
    if (!AreaNumberFits(static_cast<int>(area), rep_)) return;
    // The conference's own first area is already in the list and uses up one of these places.
    if (e->areas.size() >= kMaxConferenceAreas) {
      rep_.Warn("conference " + std::to_string(conf) + " already has 25 areas; area " +
                std::to_string(area) + " not linked");
      return;
    }
    e->areas.push_back(static_cast<uint8_t>(area));
  }

  // Runs after the last line because a later SCREENSIZE may replace an earlier one; only the final
  // value is judged.
  void Finish() {
    HostConfig& c = cf_->config;
    if (c.screen_size < 25 || c.screen_size > 60) {
      rep_.set_line(0);
      rep_.Warn("SCREENSIZE " + std::to_string(c.screen_size) + " is outside 25..60; using 25");
      c.screen_size = 25;
    }
  }

  ControlFile* cf_;
  Reporter rep_;
  // Last slot filled in menu_names. It is a member so that a second MENUS line continues where the
  // first one stopped.
  size_t menu_names_ = 0;
};

}  // namespace

// The level and every flag of the entry are required; extra caller flags do no harm. With level 50
// and flags A and C, a caller of level 60 holding only A is refused.
bool AccessSpec::Admits(int caller_level, const std::array<bool, 8>& caller_flags) const {
  if (caller_level < level) return false;
  for (size_t i = 0; i < 8; ++i) {
    if (flags[i] && !caller_flags[i]) return false;
  }
  return true;
}

// Strips all separators at the end, so "C:\MSG\" gives "C:\MSG"; path itself is unchanged.
std::string AreaEntry::Folder() const { return std::string(TrimRight(path, "\\/")); }

bool MenuEntry::Admits(bool validated) const {
  switch (audience) {
    case Audience::kValidated:
      return validated;
    case Audience::kUnvalidated:
      return !validated;
    case Audience::kAll:
      break;
  }
  return true;
}

// Each space or comma ends a value, so two in a row leave an empty one: "MENUS A, B" gives MENUS,
// A, an empty value and B. Quotes are removed, and between them separators and ";" are ordinary
// characters; an unclosed quote runs to the end of the line. The result has at least one element,
// which lets Run read v[0].
std::vector<std::string> SplitKeywordLine(std::string_view line) {
  std::vector<std::string> values(1);
  bool quoted = false;
  for (char ch : line) {
    if (ch == '\'') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && ch == ';') break;
    if (!quoted && (ch == ' ' || ch == ',')) {
      // Ten values are complete, so the rest of the line is ignored.
      if (values.size() == kMaxValues) break;
      values.emplace_back();
      continue;
    }
    if (values.back().size() < kMaxValueLength) values.back().push_back(ch);
  }
  return values;
}

// The result has exactly `columns` entries, with empty ones for columns the line lacks. Only
// spaces separate columns; a tab stays inside its column.
std::vector<std::string> SplitRow(std::string_view line, size_t columns) {
  std::vector<std::string> out(columns);
  size_t pos = 0;
  for (size_t col = 0; col < columns; ++col) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    // The last column takes the rest of the line with its blanks: "5 GEN Main hall" in three
    // columns gives "5", "GEN" and "Main hall".
    if (col + 1 == columns) {
      out[col] = std::string(line.substr(pos));
      break;
    }
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    out[col] = std::string(line.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// Unlike ParseSettingNumber this skips no leading blanks, so " 5" gives 0.
long TextToNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    // Leaves room for one more digit before multiplying. With a 32-bit int, v may be at most
    // 214748363 here, so 2147483639 is the largest result and 2147483640 gives 0.
    if (v > (std::numeric_limits<int>::max() - 9) / 10) return 0;  // out of range
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

bool ParseAccessSpec(std::string_view text, AccessSpec* spec) {
  *spec = AccessSpec{};
  std::string_view rest = text;
  // Flags are taken from the end: "50AC" sets C, then A, and leaves "50". Lower-case letters are
  // not flags, so "50a" fails.
  while (!rest.empty() && rest.back() >= 'A' && rest.back() <= 'H') {
    spec->flags[rest.back() - 'A'] = true;
    rest.remove_suffix(1);
  }
  // Flags alone, such as "AC", leave nothing here and fail as well.
  const bool digits = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  const long level = digits ? TextToNumber(rest) : -1;
  // The reset discards flags already collected, so a failed text leaves level 255 with none set.
  if (level < 0 || level > 255) {
    *spec = AccessSpec{};
    spec->level = 255;
    return false;
  }
  spec->level = static_cast<uint8_t>(level);
  return true;
}

std::string ControlFileName(int node) { return "Kite-" + std::to_string(node) + ".CTL"; }

ControlFile ParseControlFile(std::string_view text) {
  ControlFile cf;
  Parser(&cf).Run(text);
  return cf;
}

// Returns an error only when opening, sizing or reading fails; doubtful content still gives a
// ControlFile with warnings.
Result<ControlFile> LoadControlFile(platform::FileSystem& fs, std::string_view path) {
  auto file = fs.Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!file.ok()) return file.status();
  uint64_t size = 0;
  Status s = (*file)->Size(&size);
  if (!s.ok()) return s;
  std::string text(size, '\0');
  size_t got = 0;
  s = (*file)->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), size), &got);
  if (!s.ok()) return s;
  // A read may return less than the stated size; the unread zero bytes must not reach the parser.
  text.resize(got);
  return ParseControlFile(text);
}

// Skips everything outside AREATABLE sections and reads access as a plain level. Rows of several
// such sections add up, whereas Parser clears the table when the section's entry says it creates
// rows. A table left open keeps its rows and gives no warning.
AreaTable ParseReaderAreaTable(std::string_view text, std::vector<std::string>* warnings) {
  AreaTable areas;
  Reporter rep(warnings);
  LineSource src(text);
  std::string_view line;
  bool inside = false;
  while (src.Next(&line)) {
    rep.set_line(src.number());
    if (!inside) {
      // Matched exactly, in upper case with nothing else on the line, which is stricter than
      // ReadSection and Run.
      inside = line == "AREATABLE";
      continue;
    }
    if (line == "ENDAREATABLE") {
      inside = false;
      continue;
    }
    if (BlankLine(line) || line[0] == ';') continue;
    // The lookup result is used without a null test, so AREATABLE must stay in the section table.
    AreaEntry a = AreaRow(SplitRow(line, FindTableSection("AREATABLE")->columns.size()), true, rep);
    if (AreaNumberFits(a.number, rep)) areas.push_back(std::move(a));
  }
  return areas;
}

// Scans to the end on purpose of the result: with duplicate numbers the last row is returned,
// unlike FindFirst.
const AreaEntry* ControlFile::FindArea(int number) const {
  const AreaEntry* found = nullptr;
  for (const auto& a : areas) {
    if (a.number == number) found = &a;
  }
  return found;
}

// Serves row types with a `number` member. The pointer stays good only while the vector is
// unchanged.
template <typename T>
static const T* FindFirst(const std::vector<T>& rows, int number) {
  for (const auto& r : rows) {
    if (r.number == number) return &r;
  }
  return nullptr;
}

const ConferenceEntry* ControlFile::FindConference(int number) const {
  return FindFirst(conferences, number);
}
const VoteEntry* ControlFile::FindVote(int number) const { return FindFirst(votes, number); }
const TopicEntry* ControlFile::FindTopic(int number) const { return FindFirst(topics, number); }
const FileAreaEntry* ControlFile::FindFileArea(int number) const {
  return FindFirst(file_areas, number);
}

const DoorEntry* ControlFile::FindDoor(char id) const {
  const char up = UpperChar(id);
  for (const auto& d : doors) {
    if (d.id == up) return &d;
  }
  return nullptr;
}

const ProtocolEntry* ControlFile::FindProtocol(char letter) const {
  const char up = UpperChar(letter);
  for (const auto& p : protocols) {
    if (p.letter == up) return &p;
  }
  return nullptr;
}

// The last matching row wins, and rows for the other audience are passed over, so one key can have
// separate entries for validated and unvalidated callers. The row's access is not tested here.
const MenuEntry* ControlFile::FindMenuEntry(int menu, char key, bool validated) const {
  const char up = UpperChar(key);
  const MenuEntry* found = nullptr;
  for (const auto& m : menus) {
    if (m.menu == menu && m.key == up && m.Admits(validated)) found = &m;
  }
  return found;
}

// Picks the highest entry not above the caller's level: with entries 10, 50 and 100, level 60 gets
// 50. Entries of level 0 are skipped, and the first of equal ones is kept. Without a match the
// caller gets a default entry, returned by value.
AccessEntry ControlFile::ApplicableAccess(int level) const {
  const AccessEntry* best = nullptr;
  for (const auto& a : access) {
    if (a.level > 0 && a.level <= level && (best == nullptr || a.level > best->level)) best = &a;
  }
  return best ? *best : AccessEntry{};
}

}  // namespace kite::msgbase
