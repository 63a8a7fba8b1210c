// A caller on a script: the input the caller will type (with idle gaps of
// fake time between pieces), everything the board sent, and a carrier that can
// drop at a chosen point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_line.h"

namespace kite::platform {

class ScriptedLine : public SerialLine {
 public:
  explicit ScriptedLine(LineKind kind = LineKind::kFake) : kind_(kind) {}

  // ---- The script -------------------------------------------------------
  // Bytes the caller types, after whatever was added before.
  void AddInput(std::string_view bytes);
  // Bytes that arrive during the next carrier check, as a real line's check
  // reads whatever came in meanwhile into its buffer.
  void AddInputAtCarrierCheck(std::string_view bytes) { at_carrier_check_ += bytes; }
  // The caller types nothing for `ms` of fake time (FakeInputWaiter lets it pass).
  void AddIdle(int64_t ms);
  // Carrier drops once `n` more input bytes have been read.
  void DropCarrierAfter(size_t n);
  // Carrier drops when the script has been read to its end.
  void DropCarrierAtEnd() { drop_at_end_ = true; }
  void DropCarrier() { carrier_ = false; }
  // The n-th Send() from now on (1 = the next) fails as a stalled caller does:
  // IOError and no carrier.
  void FailSendAfter(int n) { fail_send_in_ = n; }

  // ---- What the board did ----------------------------------------------
  const std::string& output() const { return output_; }
  std::string TakeOutput();
  void ClearOutput() { output_.clear(); }
  // Every DTR change, in order.
  const std::vector<bool>& dtr_changes() const { return dtr_changes_; }
  std::optional<uint8_t> speed_code() const { return speed_code_; }
  int init_count() const { return init_count_; }
  int release_count() const { return release_count_; }
  int reacquire_count() const { return reacquire_count_; }
  int flush_count() const { return flush_count_; }
  bool active() const { return active_; }
  // Init/Reacquire answer this (the driver "went missing" when not OK).
  void SetInitStatus(Status status) { init_status_ = std::move(status); }

  // For FakeInputWaiter: fake time until the next input can arrive (0 = none pending).
  int64_t PendingIdleMs() const;
  void PassIdle(int64_t ms);

  // ---- SerialLine -------------------------------------------------------
  LineKind kind() const override { return kind_; }
  Status Init() override;
  void Deinit() override { active_ = false; }
  Status SetSpeed(uint8_t code) override;
  Status Send(std::span<const uint8_t> bytes) override;
  using SerialLine::Send;
  bool CharWaiting() override;
  std::optional<uint8_t> TryRead() override;
  bool Carrier() override;
  void SetDtr(bool on) override;
  Status FlushOutput() override;
  void PurgeOutput() override {}
  void PurgeInput() override;
  Status Release() override;
  Status Reacquire() override;
  int fd() const override { return -1; }
  int WindowRows() const override { return window_rows_; }
  // The rows the caller's terminal reports (0: none).
  void SetWindowRows(int rows) { window_rows_ = rows; }

 private:
  struct Piece {
    int64_t idle_ms = 0;  // > 0: a gap, no bytes
    std::string bytes;
  };
  void DropEmptyPieces();

  LineKind kind_;
  std::deque<Piece> script_;
  std::string output_;
  bool carrier_ = true;
  bool active_ = false;
  bool drop_at_end_ = false;
  std::string at_carrier_check_;
  std::optional<size_t> drop_after_;
  int fail_send_in_ = 0;
  std::vector<bool> dtr_changes_;
  std::optional<uint8_t> speed_code_;
  int init_count_ = 0, release_count_ = 0, reacquire_count_ = 0, flush_count_ = 0;
  Status init_status_;
  int window_rows_ = 0;
};

}  // namespace kite::platform
