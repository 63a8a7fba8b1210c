/*
 * Ties a telnet codec to the base line's buffers, with the codec's opening and replies queued raw
 * so that Encode() does not escape them.
 */
#include "platform/linux/linux_line_telnet.h"

namespace kite::platform {

Status LinuxTelnetLine::OnInit() {
  QueueRaw(codec_.Start());
  return Push(true);
}

void LinuxTelnetLine::DecodeInput(std::span<const uint8_t> raw, std::string* data) {
  std::string reply;
  codec_.Decode(raw, data, &reply);
  if (!reply.empty()) QueueRaw(reply);
}

void LinuxTelnetLine::EncodeOutput(std::span<const uint8_t> data, std::string* out) {
  codec_.Encode(data, out);
}

}  // namespace kite::platform
