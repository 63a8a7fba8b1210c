// The keywords and tables of Kite-<node>.CTL, each with its form and what it
// does. The parser reads by these rows and the sysop's reference of the file
// (docs/control-file.md, printed by kite3-control-file) is made from them and
// from HostConfig's defaults, so nothing is read that the reference does not
// tell, and no default is written down twice.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/config/control_file.h"

namespace kite::msgbase {

struct TextKeyword {
  const char* word;
  std::string HostConfig::*field;
  size_t width;  // characters kept
  const char* what;
};

enum class NumberForm {
  kNumber,  // any whole number
  kByte,    // 0..255; a value outside is taken as 255 and reported
  kColour,  // a PC text colour 0..15
};

struct NumberKeyword {
  const char* word;
  int HostConfig::*field;
  NumberForm form;
  const char* what;
};

struct FlagKeyword {
  const char* word;
  bool HostConfig::*field;
  const char* what;
};

// The keywords with a reading of their own (lists, the log level, QUIT).
struct OtherKeyword {
  const char* word;
  const char* form;  // the line as the sysop writes it
  const char* default_text;
  const char* what;
};

struct TableColumn {
  const char* name;
  const char* what;
};

struct TableSection {
  const char* name;  // the section line; the rows end at "END" + name
  bool creates_rows;  // false: changes rows an earlier section made
  const char* what;
  std::span<const TableColumn> columns;  // the last takes the rest of the line
};

std::span<const TextKeyword> TextKeywords();
std::span<const NumberKeyword> NumberKeywords();
std::span<const FlagKeyword> FlagKeywords();
std::span<const OtherKeyword> OtherKeywords();
std::span<const TableSection> TableSections();
// The section of that (upper-case) name; nullptr when it is none.
const TableSection* FindTableSection(std::string_view name);

// The whole reference, as Markdown.
std::string ControlFileReference();

}  // namespace kite::msgbase
