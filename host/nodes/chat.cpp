/*
 * Runs a caller's side of multi-user chat and the mailbox file beneath it. RunChat opens the file,
 * turns page pauses off and hands over to Chat::Run, which marks the node as present and then
 * alternates between polling its own mailbox and taking single keys until leave_ is set or an
 * exception ends the session. A typed line goes out through PostLine and comes back to its
 * sender's screen by way of the sender's own mailbox and the next poll. Changes to a mailbox go
 * through ChatFile::Locked, which holds that one record's lock.
 */
#include "host/nodes/chat.h"

#include <array>
#include <vector>

#include "host/core/menu.h"
#include "host/core/session.h"
#include "host/io/session_io.h"
#include "host/nodes/node_status.h"
#include "host/nodes/node_text.h"
#include "host/io/fatal.h"
#include "msgbase/config/control_file.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

constexpr const char* kHelp[] = {
    "",
    " - - - Multi-User Chat help - - -",
    "",
    "/HELP......This message",
    "/QUIT......Quit to main menu",
    "/CHANNEL...Switch to a private channel",
    "/LIST......List users in current channel",
    "/USERS.....Who's on other nodes",
    "/PAGE......Page a user on another node",
    "/TIME......Display your time remaining",
    "/BYE.......Log off of the system",
    "/INFO......How to get chat to work for you",
    "",
};

// Command compares whole words with this list first and then picks most branches by the second
// letter. A new word that shares its letter with an old one would run the old one's branch unless
// it is tested earlier.
constexpr const char* kCommands[] = {"/CHANNEL", "/BYE", "/PAGE", "/SEND", "/LIST", "/USERS",
                                     "/QUIT",    "/TIME", "/HELP", "/C",    "/B",    "/P",
                                     "/S",       "/L",    "/U",    "/Q",    "/T",    "/H",
                                     "/INFO",    "/I",    "/EXIT", "/E"};

// Guards the slot index node - 1, which must stay within 0..9.
bool InChatRange(int node) { return node >= 1 && node <= kChatSlots; }

// One caller's stay in the chat. typed_ holds the unsent line across polls, and channel_ is the
// value that both the mailbox and the node record must follow.
class Chat {
 public:
  Chat(Session& s, ChatFile& file)
      : s_(s), io_(s.io()), file_(file), name_(ShownName(s.user.name)) {}

  void Run();

 private:
  void Enter();
  void Leave();
  void Announce(const std::string& text) { Post(text, "System"); }
  void Post(const std::string& text, const std::string& sender) {
    FatalIfError(PostLine(file_, s_.node, channel_, text, sender));
  }
  void Poll();
  void ClearInputLine();
  void Command(const std::string& word);
  void SwitchChannel();
  void ListChannel();
  void Key(uint8_t key);

  Session& s_;
  SessionIo& io_;
  ChatFile& file_;
  const std::string name_;
  uint8_t channel_ = 1;
  std::string typed_;
  bool leave_ = false;
  bool poll_now_ = false;
};

// The mailbox is marked before the arrival is announced, because PostLine skips a mailbox that is
// not in the chat; that is how callers see their own arrival. The record is replaced whole, so
// lines left from an earlier stay are dropped.
void Chat::Enter() {
  ChatRecord own;
  own.in_chat = 1;
  own.channel = channel_;
  FatalIfError(file_.Update(s_.node, [&](ChatRecord& r) {
    r = own;
    return true;
  }));
  UpdateOwnNode(s_, [&](NodeRecord& r) {
    r.in_chat = true;
    r.chat_channel = channel_;
  });
  io_.SetColor(1);
  io_.SendLine("Welcome to Multiuser Chat!");
  io_.SendLine("Type \"/HELP\" for a list of commands.");
  io_.RestoreDefaultColor();
  io_.SendText(">");
  Announce(name_ + " has entered.");
}

// The notice goes out while the node still counts as present, then both records are unmarked,
// after which PostLine passes this mailbox over.
void Chat::Leave() {
  Announce(name_ + " has left.");
  UpdateOwnNode(s_, [](NodeRecord& r) { r.in_chat = false; });
  FatalIfError(file_.Update(s_.node, [](ChatRecord& r) {
    r.in_chat = 0;
    return true;
  }));
}

void Chat::ClearInputLine() {
  const size_t n = typed_.size() + 1;  // the prompt too
  std::string rub;
  for (size_t i = 0; i < n; ++i) rub += "\b \b";
  // An ANSI caller's line is erased with one short sequence, while the local console still gets
  // the rubouts. With "abc" typed that is four of them, three characters and the prompt.
  if (io_.ansi()) {
    io_.SendRemote("\r\x1b[K");
    io_.ConsoleWrite(rub);
  } else {
    io_.SendText(rub);
  }
}

void Chat::Poll() {
  // The mailbox is copied first and shown from the copy, so its lock is not held while text goes
  // out to the caller. The shown lines are cleared in a second step, under the lock.
  const ChatRecord own = ValueOrFatal(file_.Read(s_.node));
  std::array<size_t, kChatSlots> shown{};
  bool any = false;
  for (int k = 0; k < kChatSlots; ++k) {
    if (own.lines[k].empty()) continue;
    if (!any) ClearInputLine();
    any = true;
    // The length serves twice: zero means nothing was shown from this slot, and any other value is
    // compared below with what the slot holds by then.
    shown[k] = own.lines[k].size();
    io_.SetColor(2);
    io_.SendLine("[" + Printable(own.names[k]) + "]");
    io_.SetColor(15);
    io_.SendLine(Printable(own.lines[k]));
    io_.RestoreDefaultColor();
    io_.SendLine();
  }
  if (!any) return;
  // A line of another length came in meanwhile: it stays for the next poll.
  FatalIfError(file_.Update(s_.node, [&](ChatRecord& r) {
    bool changed = false;
    for (int k = 0; k < kChatSlots; ++k) {
      if (shown[k] != 0 && r.lines[k].size() == shown[k]) {
        r.lines[k].clear();
        changed = true;
      }
    }
    return changed;
  }));
  // Puts back the prompt and the unfinished line that ClearInputLine wiped, so the caller goes on
  // typing where they were.
  io_.SendText(">" + typed_);
}

void Chat::SwitchChannel() {
  io_.SetColor(10);
  io_.SendText("Switch to which channel (1-255) [1] ? ");
  io_.SetColor(15);
  const std::string answer(msgbase::Trim(io_.InputText()));
  io_.RestoreDefaultColor();
  long wanted = answer.empty() ? 1 : msgbase::TextToNumber(answer);
  // Tells a typed zero from text without a number: "0" or "000" becomes channel 1, while "abc" is
  // left to the range check and refused.
  if (wanted == 0 && answer.find_first_not_of('0') == std::string::npos) wanted = 1;
  if (wanted < 1 || wanted > 255) {
    io_.SendLine("There is no channel " + msgbase::Cut(answer, 10) + ": channels are 1 to 255.");
    return;
  }
  if (wanted == channel_) {
    io_.SendLine("You are in channel " + std::to_string(wanted) + " already.");
    return;
  }
  // The order matters. The farewell needs the old channel_ to reach the old channel, and the
  // mailbox must carry the new one before the arrival is posted, or the caller's own mailbox would
  // be skipped.
  Announce(name_ + " has left.");
  channel_ = static_cast<uint8_t>(wanted);
  UpdateOwnNode(s_, [&](NodeRecord& r) { r.chat_channel = channel_; });
  FatalIfError(file_.Update(s_.node, [&](ChatRecord& r) {
    r.channel = channel_;
    return true;
  }));
  Announce(name_ + " has entered.");
}

// Goes by the node records, not the mailboxes, which is why Enter, Leave and SwitchChannel keep
// both up to date. A node whose record cannot be read is left out of the list.
void Chat::ListChannel() {
  io_.SendLine();
  io_.SendLine("Users in the current channel:");
  io_.SetColor(15);
  for (int n = 1; n <= kChatSlots; ++n) {
    auto r = s_.nodes != nullptr ? s_.nodes->Read(n) : Result<NodeRecord>(NodeRecord{});
    if (!r.ok() || !r->in_use || !r->in_chat || r->chat_channel != channel_) continue;
    io_.SendLine("   " + ShownName(r->user_name));
  }
  io_.RestoreDefaultColor();
  io_.SendLine();
}

void Chat::Command(const std::string& word) {
  bool known = false;
  for (const char* c : kCommands) known = known || word == c;
  if (!known) {
    io_.SendLine("Unrecognized command.");
    return;
  }
  // The shortest known word has two characters, so the second one exists here.
  const char w = word[1];
  if (word == "/QUIT" || word == "/Q" || word == "/EXIT" || word == "/E") {
    leave_ = true;
  } else if (w == 'B') {
    io_.SendText("Log off the system, are you sure (Y/N) ? ");
    const std::string a = msgbase::UpperCase(io_.InputText());
    if (!a.empty() && a[0] == 'Y') {
      // This just leaves a request in the session; the loop in Run then ends and Leave still does
      // its work.
      s_.logoff_requested = true;
      leave_ = true;
    }
  } else if (w == 'H') {
    for (const char* l : kHelp) io_.SendLine(l);
  } else if (w == 'I') {
    ShowTextFile(s_, s_.conference.help_file + "C");
  } else if (w == 'T') {
    // A time already overrun is shown as 0, not as a negative number.
    io_.SendLine("You have " + std::to_string(std::max(0, io_.MinutesLeft())) +
                 " minutes remaining today.");
  } else if (w == 'U') {
    WhoIsOn(s_);
  } else if (w == 'P') {
    PageNode(s_);
  } else if (w == 'L') {
    ListChannel();
  } else if (w == 'C') {
    SwitchChannel();
  } else {
    // "/SEND" and "/S" are known words without a job in this chat.
    io_.SendLine(word + " is not available in this chat; type /HELP for the commands.");
  }
}

void Chat::Key(uint8_t key) {
  if (key == 8 || key == 127) {
    if (!typed_.empty()) {
      io_.SendText("\b \b");
      typed_.pop_back();
    }
    return;
  }
  if (key == 13) {
    // Must come before typed_ is emptied, since the number of rubouts is taken from its length.
    ClearInputLine();
    const std::string line = typed_;
    typed_.clear();
    if (!line.empty() && line[0] == '/') {
      // The whole line is the command word, so "/c 5" is unknown; the channel is asked for
      // separately.
      Command(msgbase::UpperCase(line));
    } else if (!line.empty()) {
      Post(line, s_.user.name);
      // The caller's line lies in their own mailbox now, and an immediate poll shows it without
      // waiting out the interval.
      poll_now_ = true;
    }
    if (!leave_) io_.SendText(">");
    return;
  }
  // Only printable characters ever reach another caller's screen.
  if (key < 32 || key > 126) return;
  if (typed_.size() < kChatLineMax) {
    typed_ += static_cast<char>(key);
    io_.SendText(std::string(1, static_cast<char>(key)));
  } else {
    io_.SendText("\a");
  }
}

// Each pass does one thing: a poll when it is due or asked for, or else a wait for a key that
// lasts no longer than the time to the next poll.
void Chat::Run() {
  Enter();
  platform::Clock& clock = *s_.platform().clock;
  try {
    int64_t next_poll = clock.MonotonicMs();
    while (!leave_) {
      const int64_t now = clock.MonotonicMs();
      if (poll_now_ || now >= next_poll) {
        poll_now_ = false;
        Poll();
        io_.ShowConsole();
        // Counted from the end of the poll, so slow output to the caller does not make the next
        // one due at once.
        next_poll = clock.MonotonicMs() + kChatPollMs;
        continue;
      }
      // Carrier, time limit and hot keys are WaitKey's; a key is read only
      // once it is there, so the poll keeps its pace.
      if (!io_.CarrierPresent() || io_.MinutesLeft() <= 0) io_.WaitKey();
      // The wait is above zero here, because a due poll was handled before. If no key comes in
      // time, the next pass polls.
      if (!io_.KeyWithin(next_poll - now)) continue;
      Key(io_.WaitKey());
    }
  } catch (...) {
    // The others hear that the caller has gone and the mailbox stops filling.
    try {
      // A failure while leaving is swallowed so that the exception which ended the chat is the one
      // passed on.
      Leave();
    } catch (...) {
    }
    throw;
  }
  Leave();
}

}  // namespace

// Brings the file to at least 20 whole records before handing it out.
Result<std::unique_ptr<ChatFile>> ChatFile::Open(platform::FileSystem& fs) {
  auto rf = msgbase::RecordFile<ChatCodec>::Open(fs, kChatFileName,
                                                 platform::Create::kOpenOrCreate);
  if (!rf.ok()) return rf.status();
  std::unique_ptr<ChatFile> file(new ChatFile(std::move(rf.value())));
  auto count = file->file_->Count();
  if (!count.ok()) return count.status();
  // A record cut short (the file's making stopped in the middle of a write)
  // holds no line anyone waits for: it is written whole and empty, or the
  // chat could never be opened again.
  platform::File* f = file->file_->raw().file();
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR(f->Size(&size));
  // With two whole records and half of a third, the count is 2, which is also the index of the cut
  // record.
  if (size % kChatRecordSize != 0) KITE_RETURN_IF_ERROR(file->Reset(static_cast<int>(*count)));
  // Records already there are left alone: other nodes may be in the chat.
  for (uint64_t n = *count; n < static_cast<uint64_t>(kChatFileRecords); ++n) {
    // Update reads the record again under its lock and writes back what it finds. If another node
    // has made or filled it since the count was taken, its content survives.
    KITE_RETURN_IF_ERROR(file->Update(static_cast<int>(n), [](ChatRecord&) { return true; }));
  }
  return file;
}

Result<ChatRecord> ChatFile::Read(int node) {
  if (node < 0) return Status::InvalidArgument("chat record " + std::to_string(node));
  Result<ChatRecord> r = file_->Read(static_cast<uint64_t>(node));
  // A missing record counts as an empty mailbox; other errors go to the caller.
  if (!r.ok() && r.status().IsNotFound()) return ChatRecord{};
  return r;
}

Status ChatFile::Update(int node, const std::function<bool(ChatRecord&)>& change) {
  // The read happens inside the lock, so a line posted by another node cannot slip in between
  // reading and writing back.
  return Locked(node, [&]() -> Result<std::optional<ChatRecord>> {
    Result<ChatRecord> r = Read(node);
    if (!r.ok()) return r.status();
    if (!change(*r)) return std::optional<ChatRecord>();
    return std::optional<ChatRecord>(*r);
  });
}

Status ChatFile::Reset(int node) {
  // Skips the read that Update would do, since a record cut short has no whole content to read.
  return Locked(node, [] { return Result<std::optional<ChatRecord>>(ChatRecord{}); });
}

// The lock covers one record, for node 2 the bytes 2246 to 3368, so work on other mailboxes goes
// on. After a failed read or write the lock is still released, and that first error is the one
// returned.
Status ChatFile::Locked(int node,
                        const std::function<Result<std::optional<ChatRecord>>()>& make) {
  if (node < 0) return Status::InvalidArgument("chat record " + std::to_string(node));
  platform::File* f = file_->raw().file();
  const uint64_t off = static_cast<uint64_t>(node) * kChatRecordSize;
  KITE_RETURN_IF_ERROR(
      f->Lock(off, kChatRecordSize, platform::LockMode::kExclusive, platform::Wait::kBlock));
  Result<std::optional<ChatRecord>> r = make();
  Status s = r.status();
  if (r.ok() && r->has_value()) {
    std::array<uint8_t, kChatRecordSize> buf{};
    EncodeChatRecord(**r, buf);
    s = f->WriteAt(off, buf);
  }
  Status u = f->Unlock(off, kChatRecordSize);
  return s.ok() ? u : s;
}

Status PostLine(ChatFile& file, int own_node, uint8_t channel, const std::string& text,
                const std::string& sender) {
  if (text.empty() || !InChatRange(own_node)) return Status::OK();
  // Locks one mailbox at a time, never two together, so posting nodes cannot block each other in a
  // circle. The slot is overwritten, so a newer line replaces one its reader has not yet shown.
  for (int k = 1; k <= kChatSlots; ++k) {
    KITE_RETURN_IF_ERROR(file.Update(k, [&](ChatRecord& r) {
      if (r.in_chat == 0 || r.channel != channel || r.reserved != 0) return false;
      r.lines[own_node - 1] = text;
      r.names[own_node - 1] = sender;
      return true;
    }));
  }
  return Status::OK();
}

void RunChat(Session& s) {
  SessionIo& io = s.io();
  if (!InChatRange(s.node)) {
    io.SendLine("Sorry, multiuser chat is not available on node " + std::to_string(s.node) + ".");
    return;
  }
  // Opened after the range check, so a node above 10 does not create the file.
  std::unique_ptr<ChatFile> file = ValueOrFatal(ChatFile::Open(s.fs()));
  const bool pause = io.page_pause();
  io.SetPagePause(false);
  try {
    Chat(s, *file).Run();
  } catch (...) {
    // The caller's page pause setting is put back on this path too, before the exception goes on.
    io.SetPagePause(pause);
    throw;
  }
  io.SetPagePause(pause);
}

void ClearStaleChat(Session& s) {
  // Without a file there is no mark to clear, and Open would create one.
  if (s.batch || !InChatRange(s.node) || !s.fs().Exists(kChatFileName)) return;
  auto file = ChatFile::Open(s.fs());
  if (!file.ok()) {
    // Trouble with the chat file is logged and does not keep the node from starting.
    s.Log("   " + std::string(kChatFileName) + ": " + file.status().ToString());
    return;
  }
  Status cleared = (*file)->Update(s.node, [](ChatRecord& r) {
    // An empty mailbox is left unwritten.
    if (r == ChatRecord{}) return false;
    r = ChatRecord{};
    return true;
  });
  if (!cleared.ok()) s.Log("   " + std::string(kChatFileName) + ": " + cleared.ToString());
}

}  // namespace kite::host
