// The area list (ALT-A) and the relative sizes (ALT-S).
#include <algorithm>
#include <cmath>

#include "reader/list_picker.h"
#include "reader/screen_common.h"
#include "reader/vxreader.h"

namespace kite::reader {

using platform::MakeAttr;

// The two vectors run in parallel: highest[i] belongs to areas[i]. As the result is sorted, each
// SizeLine carries the index of its area.
std::vector<SizeLine> RelativeSizeLines(const std::vector<ReaderArea>& areas,
                                        const std::vector<int>& highest) {
  // Starting from 0 covers an empty list too; when it stays 0, the star count below skips the
  // division.
  int largest = 0;
  for (int m : highest) largest = std::max(largest, m);
  std::vector<size_t> order(areas.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Largest first; among equal sizes the later area first.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return highest[a] != highest[b] ? highest[a] > highest[b] : a > b;
  });
  std::vector<SizeLine> out;
  for (size_t i : order) {
    // The columns before the stars take 15 + 6 + 4 + 2 = 27 places, which leaves 53 of the 80. The
    // largest area fills them; with a largest of 200, an area at 50 gets 13.25, rounded to 13.
    int stars = largest > 0 ? static_cast<int>(std::lround(53.0 * highest[i] / largest)) : 0;
    std::string text = Fit(areas[i].tag, 15) +
                       (areas[i].kind == msgbase::AreaKind::kFido ? "FIDO  " : "VXMS  ") +
                       RightAligned(std::to_string(highest[i]), 4) + "  " + std::string(stars, '*');
    out.push_back({i, Fit(text, 80)});
  }
  return out;
}

// Keeps the order of the areas, so that the row picked in PickArea is also the area's index.
std::vector<std::string> AreaListLines(const std::vector<ReaderArea>& areas) {
  std::vector<std::string> lines;
  for (const ReaderArea& a : areas) {
    lines.push_back(Fit(Fit(a.tag, 15) +
                            (a.kind == msgbase::AreaKind::kFido ? "FIDO  " : "VXMS  ") +
                            Printable(a.description),
                        80));
  }
  return lines;
}

int Reader::PickArea(int start) {
  return PickFromList(
      term_,
      {"Name           Type  Description                                               ",
       "-------------  ----  -----------------------------------------------------------",
       "Use up/down arrows to move bar, ENTER to select, or ESC to abort", kBarAttr},
      AreaListLines(config_.areas), start);
}

void Reader::AreaList() {
  auto snap = term_.screen().Save();
  int pick = PickArea(static_cast<int>(area_));
  // The list is taken off the screen before the area changes; a negative pick changes nothing.
  term_.screen().Restore(snap);
  if (pick >= 0) SelectArea(static_cast<size_t>(pick));
}

void Reader::RelativeSizes() {
  auto snap = term_.screen().Save();
  std::vector<int> highest;
  std::vector<std::string> errors;  // per area; empty: read
  for (const ReaderArea& a : config_.areas) {
    // A failed area counts as 0, which keeps both vectors in step with the areas and sorts it down
    // among the empty ones.
    Result<int> h = Highest(a);
    highest.push_back(h.ok() ? *h : 0);
    errors.push_back(h.ok() ? std::string() : AreaError(a, h.status()));
  }
  std::vector<SizeLine> sized = RelativeSizeLines(config_.areas, highest);
  std::vector<std::string> lines;
  for (const SizeLine& l : sized) {
    // An area that cannot be read is no empty area: its line says why.
    lines.push_back(errors[l.area].empty() ? l.text : Fit(Printable(errors[l.area]), 80));
  }
  int pick = PickFromList(
      term_,
      {"Name           Type  Msgs  Relative Size                                       ",
       "-------------  ----  ----  -----------------------------------------------------",
       "Use up/down arrows to move bar, ENTER to select, or ESC to abort", kBarAttr},
      lines, 0);
  term_.screen().Restore(snap);
  // The pick is a row of the sorted list, not an area index: if area 2 is the largest, row 0 must
  // select area 2.
  if (pick >= 0) SelectArea(sized[pick].area);
}

}  // namespace kite::reader
