// The tosser's full-screen status panel: rows 1-8 the packet and option panel
// and the dupe slots, row 9 a rule, rows 10-25 the scrolling message lines.
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/screen_buffer.h"
#include "util/toss.h"

namespace kite::util {

class PanelTossDisplay : public TossDisplay {
 public:
  // Takes the terminal (Resume) while a packet is drawn and gives it back
  // (Suspend) for outside programs and when done. `console` may be null (tests).
  explicit PanelTossDisplay(platform::Console* console);
  ~PanelTossDisplay() override;
  void BeginPacket(std::string_view path, const PacketHeader& h, const ImportOptions& o) override;
  bool wants_slots() const override { return true; }
  void Slots(const std::vector<DupeTable::SlotView>& slots) override;
  void Line(std::string_view text) override;
  void EndPacket() override;
  void Flush() override;

  const platform::ScreenBuffer& screen() const { return screen_; }

 private:
  void Text(int x, int y, std::string_view s);
  void Show();

  platform::Console* console_;
  bool shown_ = false;  // the terminal is ours
  platform::ScreenBuffer screen_;
};

std::unique_ptr<TossDisplay> MakePanelTossDisplay(platform::Console& console);

}  // namespace kite::util
