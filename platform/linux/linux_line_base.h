// What the Linux lines share: a non-blocking descriptor pair with buffered
// output, a bounded wait for a caller that stops reading, and capped input
// and output buffers (a caller flooding the line, or asking for answers it
// never reads, cannot grow the node's memory).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/serial_line.h"

namespace kite::platform {

class LinuxFdLine : public SerialLine {
 public:
  // Output is pushed once this much is queued (and always by FlushOutput);
  // every push that finds the queue this full waits for the connection, at
  // most the stall time, so the queue never holds more than kMaxOutput.
  static constexpr size_t kPushAt = 32 * 1024;
  // Output queued and not yet taken by the connection is capped here: data is
  // encoded kPushAt bytes at a time (each byte can double), and one read of
  // protocol input adds at most as many answer bytes as it had.
  static constexpr size_t kMaxOutput = 3 * kPushAt + 4096;
  // Input read ahead and not yet taken is capped here.
  static constexpr size_t kMaxInput = 64 * 1024;

  // The descriptors stay open after the line is gone (they belong to the process).
  LinuxFdLine(int in_fd, int out_fd, int64_t stall_ms);
  ~LinuxFdLine() override;

  Status Init() override;
  void Deinit() override;
  Status Send(std::span<const uint8_t> bytes) override;
  using SerialLine::Send;
  bool CharWaiting() override;
  std::optional<uint8_t> TryRead() override;
  bool Carrier() override;
  void SetDtr(bool on) override;
  Status FlushOutput() override;
  void PurgeOutput() override;
  void PurgeInput() override;
  Status Release() override;
  Status Reacquire() override;
  int fd() const override { return in_fd_; }
  // Caller bytes read from the connection and not yet taken.
  size_t buffered_input() const { return in_.size() - in_pos_; }
  // Bytes queued for the connection and not yet taken (at most kMaxOutput).
  size_t queued_output() const { return out_.size() - out_pos_; }

 protected:
  // Turns bytes read from the connection into caller characters; protocol
  // answers go through QueueRaw().
  virtual void DecodeInput(std::span<const uint8_t> raw, std::string* data);
  // Turns caller characters into bytes for the connection.
  virtual void EncodeOutput(std::span<const uint8_t> data, std::string* out);
  virtual Status OnInit() { return Status::OK(); }
  virtual void OnDeinit() {}
  // A line-level carrier signal (DCD); true where there is none.
  virtual bool CarrierSignal() { return true; }
  // Hangs up (DTR low). True when the connection is gone for good; a modem
  // line stays usable for commands and reports carrier from DCD.
  virtual bool DropConnection();
  virtual void RaiseDtr() {}

  // Queues bytes that bypass EncodeOutput (telnet answers).
  void QueueRaw(std::string_view bytes) { out_.append(bytes); }
  // Writes what is queued; with `all`, waits (bounded) until everything is gone.
  Status Push(bool all);
  // Push(true) once the queue has reached kPushAt, else what goes without waiting.
  Status PushIfFull();
  void Lost();
  bool carrier_flag() const { return carrier_; }
  bool is_socket() const { return is_socket_; }
  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }

 private:
  void Pump();
  void SetNonBlocking(bool on);

  int in_fd_, out_fd_;
  int64_t stall_ms_;
  bool is_socket_ = false;
  bool active_ = false;
  bool carrier_ = true;
  std::string out_;
  size_t out_pos_ = 0;
  std::string in_;
  size_t in_pos_ = 0;
  int in_flags_ = -1, out_flags_ = -1;  // descriptor flags to put back
};

}  // namespace kite::platform
