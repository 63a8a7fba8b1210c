// Packets from outside: the codec and the tosser's text handling must never
// crash or read past what they were given, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/text/control_lines.h"
#include "util/packet.h"
#include "util/testing/string_file.h"
#include "util/toss_text.h"

// Runs the input as one packet through the reader, the text steps and the encoder. An unreadable
// header ends the run at once. The results are discarded, so no output is compared and only a
// crash or sanitizer report marks a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kite::util::testing::StringFile file(std::string(reinterpret_cast<const char*>(data), size));
  kite::util::PacketReader reader(&file, 1 << 16);
  kite::util::PacketHeader header;
  if (!reader.ReadHeader(&header).ok()) return 0;
  kite::util::PackedMessage m;
  for (int i = 0; i < 1000; ++i) {
    auto next = reader.ReadMessage(&m);
    // A failed read and the end of the messages both stop here, so m is used only after a
    // successful read.
    if (!next.ok() || *next != kite::util::PacketReader::Next::kMessage) break;
    std::string text = kite::util::RewrapPackedText(m.text);
    std::string tag = kite::msgbase::FindAreaLine(text);
    (void)kite::util::IsSafeAreaTag(tag);
    (void)kite::util::FindMsgId(text);
    // These three calls share text through its pointer, so WireEchomailText gets what they leave,
    // while tag was found before them.
    kite::msgbase::NetNodeList seen = kite::msgbase::ParseSeenBy(&text);
    kite::msgbase::FormatSeenBy(&text, seen);
    kite::msgbase::AddToPath(&text, 100, 9);
    (void)kite::util::WireEchomailText(text, tag.empty() ? "X" : tag);
    (void)kite::util::EncodePackedMessage(m);
  }
  return 0;
}
