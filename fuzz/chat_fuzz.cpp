// The multi-user chat's mailboxes (CHAT.KT3) as another node or a crash left
// them: opening never loses a record that is there, a posted line reaches the
// slot of exactly the mailboxes in the chat on its channel (cut to the slot's
// width), and nothing else in the file changes. The node records the chat
// lists its callers from decode and encode back alike.
//
// Input: the posting node, the channel, the text's and the sender's lengths,
// the text, the sender, then the file's bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/nodes/chat.h"
#include "host/nodes/node_text.h"
#include "msgbase/records/node_record.h"
#include "platform/fake/mem_file_system.h"

using namespace kite::host;
using kite::msgbase::kNodeRecordSize;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

ChatRecord At(const std::string& file, size_t n) {
  return DecodeChatRecord(std::span<const uint8_t, kChatRecordSize>(
      reinterpret_cast<const uint8_t*>(file.data()) + n * kChatRecordSize, kChatRecordSize));
}

bool Printable(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int node = data[0] % 12;  // 0 and 11 are outside the chat
  const uint8_t channel = data[1];
  size_t pos = 4;
  const size_t text_len = std::min<size_t>(data[2], size - pos);
  const std::string text(reinterpret_cast<const char*>(data) + pos, text_len);
  pos += text_len;
  const size_t sender_len = std::min<size_t>(data[3] % 64, size - pos);
  const std::string sender(reinterpret_cast<const char*>(data) + pos, sender_len);
  pos += sender_len;
  const std::string file(reinterpret_cast<const char*>(data) + pos, size - pos);

  kite::platform::MemFileSystem fs;
  Check(fs.WriteFile(kChatFileName, file).ok());
  auto opened = ChatFile::Open(fs);
  Check(opened.ok());
  const std::string before = *fs.ReadFile(kChatFileName);
  const size_t whole = file.size() / kChatRecordSize;
  // The records there are kept byte for byte; a short file grows to 20.
  Check(before.compare(0, whole * kChatRecordSize, file, 0, whole * kChatRecordSize) == 0);
  const size_t count = before.size() / kChatRecordSize;
  Check(count == std::max<size_t>(whole, kChatFileRecords) &&
        before.size() % kChatRecordSize == 0);

  for (size_t n = 0; n < count && n <= kChatSlots; ++n) {
    const ChatRecord r = At(before, n);
    std::array<uint8_t, kChatRecordSize> raw{};
    EncodeChatRecord(r, raw);
    Check(DecodeChatRecord(raw) == r);
    for (int k = 0; k < kChatSlots; ++k) {
      Check(r.lines[k].size() <= chat_layout::kLineWidth &&
            r.names[k].size() <= chat_layout::kNameWidth);
      // What a caller is shown of it.
      Check(Printable(kite::host::Printable(r.lines[k])) &&
            Printable(kite::host::ShownName(r.names[k])));
    }
    auto read = (*opened)->Read(static_cast<int>(n));
    Check(read.ok() && *read == r);
  }

  Check(PostLine(**opened, node, channel, text, sender).ok());
  const std::string after = *fs.ReadFile(kChatFileName);
  Check(after.size() == before.size());
  const bool posts = !text.empty() && node >= 1 && node <= kChatSlots;
  for (size_t n = 0; n < count; ++n) {
    const ChatRecord old = At(before, n);
    const bool receives = posts && n >= 1 && n <= static_cast<size_t>(kChatSlots) &&
                          old.in_chat != 0 && old.channel == channel && old.reserved == 0;
    if (!receives) {
      Check(after.compare(n * kChatRecordSize, kChatRecordSize, before, n * kChatRecordSize,
                          kChatRecordSize) == 0);
      continue;
    }
    ChatRecord want = old;
    want.lines[node - 1] = text.substr(0, chat_layout::kLineWidth);
    want.names[node - 1] = sender.substr(0, chat_layout::kNameWidth);
    Check(At(after, n) == want);
  }

  // The node records, from the same bytes.
  if (file.size() >= kNodeRecordSize) {
    const auto raw = std::span<const uint8_t, kNodeRecordSize>(
        reinterpret_cast<const uint8_t*>(file.data()), kNodeRecordSize);
    const kite::msgbase::NodeRecord r = kite::msgbase::DecodeNodeRecord(raw);
    std::array<uint8_t, kNodeRecordSize> again{};
    kite::msgbase::EncodeNodeRecord(r, again);
    Check(kite::msgbase::DecodeNodeRecord(again) == r);
    Check(Printable(ShownName(r.user_name)));
  }
  return 0;
}
