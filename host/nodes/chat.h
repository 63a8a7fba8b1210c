// Multi-user chat (menu command 152): callers on nodes 1..10 talk in channels
// 1..255 through their mailboxes in CHAT.KT3. There is no server: a node posts
// a line into its own slot of every mailbox on its channel (its own included)
// and shows what its own mailbox holds when it polls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/nodes/chat_record.h"
#include "msgbase/records/record_file.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::host {

class Session;

// How often a waiting caller's mailbox is looked at; between two looks the
// node sleeps on the caller's line.
inline constexpr int64_t kChatPollMs = 200;
// A typed chat line holds at most this many characters.
inline constexpr size_t kChatLineMax = 77;

class ChatFile {
 public:
  // Opens CHAT.KT3, creating it with 20 empty records when missing or short.
  static Result<std::unique_ptr<ChatFile>> Open(platform::FileSystem& fs);
  // An empty record past the end.
  Result<ChatRecord> Read(int node);
  // Read, `change`, write back under the record's lock; nothing is written
  // when `change` returns false.
  Status Update(int node, const std::function<bool(ChatRecord&)>& change);

 private:
  explicit ChatFile(std::unique_ptr<msgbase::RecordFile<ChatCodec>> file)
      : file_(std::move(file)) {}
  // Writes an empty record whatever the one there holds (or lacks).
  Status Reset(int node);
  // Under the record's lock: writes what `make` gives, nothing for no value.
  Status Locked(int node, const std::function<Result<std::optional<ChatRecord>>()>& make);
  std::unique_ptr<msgbase::RecordFile<ChatCodec>> file_;
};

// Writes `text` into this node's slot of every mailbox whose node is in the
// chat on `channel`. An empty text is not posted.
Status PostLine(ChatFile& file, int own_node, uint8_t channel, const std::string& text,
                const std::string& sender);

void RunChat(Session& s);  // 152

// A node that ended inside the chat (a crash) leaves its mailbox marked in
// the chat; called as the node starts, this clears it.
void ClearStaleChat(Session& s);

}  // namespace kite::host
