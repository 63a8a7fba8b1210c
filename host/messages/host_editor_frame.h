// The visual editor's frame on the board: it draws through the session output
// (ANSI positioning to the caller, the console frame locally) and reads the
// caller's keys through the watched input.
#pragma once

#include <string>

#include "host/core/session.h"
#include "host/messages/visual_edit.h"
#include "msgbase/text/message_header.h"

namespace kite::host {

class HostEditorFrame : public EditorFrame {
 public:
  // `m` gives the header rows; it must outlive the frame.
  HostEditorFrame(Session& s, const msgbase::MessageHeader& m, int number, std::string area_name)
      : s_(s), m_(m), number_(number), area_name_(std::move(area_name)) {}

  EditorGeometry Geometry() const override;
  void ClearScreen() override;
  void PutText(int row, int col, std::string_view text, uint8_t colour) override;
  void ClearToEol(int row, int col) override;
  void MoveCursor(int row, int col) override;
  platform::Key ReadKey() override;
  std::optional<platform::Key> PollKey() override;
  void Bell() override;
  void DrawChrome(bool insert_mode) override;
  void ShowMode(bool insert_mode) override;
  void ShowHelp() override;
  FrameAction Classify(const platform::Key& key) override;
  void Finish() override;

 private:
  Session& s_;
  const msgbase::MessageHeader& m_;
  int number_;
  std::string area_name_;
};

}  // namespace kite::host
