// The telnet codec on whatever a hostile client sends, cut into reads where
// the input says: never crashes, never makes more data than it got, answers
// each option at most once per change, and what it encodes decodes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/telnet_codec.h"
#include "platform/terminal_keys.h"

using kite::platform::TelnetCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0] % 7 + 1;  // read size
  TelnetCodec codec;
  codec.Start();
  std::string decoded, reply;
  for (size_t pos = 1; pos < size; pos += cut) {
    const size_t n = std::min(cut, size - pos);
    codec.Decode({data + pos, n}, &decoded, &reply);
  }
  if (decoded.size() > size) std::abort();
  // Every answer is a three-byte IAC verb option; at most one of each kind
  // per option and direction change, so the total is bounded by the input.
  if (reply.size() % 3 != 0 || reply.size() > 3 * size) std::abort();
  // And bounded whatever the input's length: a client that repeats itself
  // earns no more answers.
  if (reply.size() > TelnetCodec::kMaxAnswerBytes) std::abort();

  // What the server sends reaches a client unchanged (CR and DEL aside).
  std::string clean;
  for (char c : decoded) {
    if (c != '\r' && c != 127) clean.push_back(c);
  }
  std::string wire, back, back_reply;
  codec.Encode({reinterpret_cast<const uint8_t*>(clean.data()), clean.size()}, &wire);
  TelnetCodec client;
  client.Decode({reinterpret_cast<const uint8_t*>(wire.data()), wire.size()}, &back, &back_reply);
  if (back != clean) std::abort();

  // The console's key decoder reads the same bytes as terminal input.
  kite::platform::TerminalKeyDecoder keys;
  keys.Feed({reinterpret_cast<const char*>(data), size});
  size_t count = 0;
  while (keys.Next(true)) {
    if (++count > size) std::abort();
  }
  // A caller's line reads them one byte at a time through the decoder's own
  // timer: every byte ends as a key or is dropped, none is left behind.
  kite::platform::TerminalKeyDecoder line(kite::platform::KeyDecoderOptions{
      .utf8 = false, .alt_keys = false, .del_is_backspace = false, .escape_wait_ms = 20});
  int64_t now = 0;
  count = 0;
  for (size_t i = 0; i < size; ++i) {
    line.Feed({reinterpret_cast<const char*>(data) + i, 1});
    now += data[i] % 30;  // the gaps between bytes, some longer than the wait
    while (line.Next(now)) {
      if (++count > size) std::abort();
    }
  }
  while (!line.empty()) {
    const std::optional<int64_t> deadline = line.PartialDeadline();
    if (!deadline) std::abort();  // bytes held that are no partial key
    now = *deadline;
    while (line.Next(now)) {
      if (++count > size) std::abort();
    }
  }
  return 0;
}
