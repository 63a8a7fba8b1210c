// The reader's per-user files: `<n>.UDF` (who the user is, the password hash,
// where the lastreads live) and `<n>.LST` (the user's lastread per area tag),
// the three lastread stores, and the /R renumbering.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/password_hash.h"
#include "platform/status.h"
#include "reader/reader_config.h"

namespace kite::reader {

enum class LastreadKind { kLastreadFile, kNone, kKite3 };

// Stored passwords start with this; anything else on line 2 is a password a
// sysop typed by hand, taken once and then replaced by its hash.
inline constexpr std::string_view kHashedPasswordMark = "$A2$";
inline constexpr size_t kPasswordHashWidth = 43;

struct UdfFile {
  std::string name;       // line 1, upper case
  std::string password;   // line 2: empty, a hash (kHashedPasswordMark...), or clear text
  std::string kind;       // line 6 as written: "LASTREAD", "None", "KITE3"
  std::string host_path;  // line 7 for KITE3
  std::string host_node;  // line 8 for KITE3

  LastreadKind Kind() const;
  bool HasPassword() const { return !password.empty(); }
  bool PasswordIsHashed() const;
};

// Lines 1 to 8 of the text (missing lines are empty).
UdfFile ParseUdf(std::string_view text);
// The whole file: the eight lines and the comment block, CR/LF.
std::string FormatUdf(const UdfFile& udf);

// The value line 2 holds for `password` (empty for none).
std::string HashUdfPassword(platform::PasswordHasher& hasher, std::string_view name,
                            std::string_view password);
// True when `typed` is the user's password (letter case ignored, as always).
bool CheckUdfPassword(platform::PasswordHasher& hasher, const UdfFile& udf, std::string_view typed);

std::string UdfFileName(int n);  // "<n>.UDF"
std::string LstFileName(int n);  // "<n>.LST"

struct UdfSearch {
  int number = 0;   // the user's file number, 0 when no file names the user
  int highest = 0;  // the highest number among the UDF files
};
// Looks through every `*.UDF` of `dir` for one whose first line is `name`.
Status FindUdf(platform::FileSystem& fs, std::string_view dir, std::string_view name,
               UdfSearch* out);

Status ReadUdf(platform::FileSystem& fs, int n, UdfFile* out);
Status WriteUdf(platform::FileSystem& fs, int n, const UdfFile& udf);
// Stores a new user's file under the first free number from `first` on; the
// number is taken by exclusive create, so two readers creating users at once
// never share one. Returns the number.
Result<int> CreateUdf(platform::FileSystem& fs, int first, const UdfFile& udf);

// One tag/number pair of a list file. Besides the area pairs the file keeps the
// renumber maps already applied: tag kAppliedMapPrefix + area tag, number = the
// map file's time stamp. A tag with a blank in it is never an area tag.
struct LstEntry {
  std::string tag;
  int64_t number = 0;
  bool operator==(const LstEntry&) const = default;
};
inline constexpr std::string_view kAppliedMapPrefix = "@RNM ";

std::vector<LstEntry> ParseLst(std::string_view text);
std::string FormatLst(const std::vector<LstEntry>& entries);

// Where the lastread pointers come from and go to.
struct LastreadContext {
  platform::FileSystem* fs = nullptr;
  const ReaderSettings* settings = nullptr;
  std::vector<ReaderArea>* areas = nullptr;
  StatusSink status;
  // Prints one "found"/"not found" mark of the host match (tag, found).
  std::function<void(std::string_view, bool)> host_mark;
};

// Runs LoadUserLastreads: the list file, then the host's user record or (for
// lastread files) arranges for each area's file to be read when it is opened. Returns the UDF read.
Status LoadUserLastreads(LastreadContext& ctx, int n, UdfFile* udf);
// SaveUserLastreads: the host record or the areas' lastread files, then the list file.
Status SaveUserLastreads(LastreadContext& ctx, int n);
// Loads an area's lastread from its lastread file when the user's kind says so
// and it has not been loaded yet.
void LoadAreaLastread(platform::FileSystem& fs, LastreadKind kind, ReaderArea* area);

// /R: applies the message path's renumber maps to every list file, each map once.
Status RenumberLastreads(platform::FileSystem& fs, const ReaderSettings& settings,
                         const StatusSink& status);

// The VX file stem of a tag: ".", "/", ":" and "\" become "$".
std::string VxStem(std::string_view tag);

}  // namespace kite::reader
