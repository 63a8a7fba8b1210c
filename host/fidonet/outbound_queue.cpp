/*
 * Leaves orders for the mailer as small text files in the outbound folder and reads those files
 * back for display. Each queueing call fetches the folder, checks its input, asks whether the
 * mailer is in session with the node, and writes only then, so a refusal leaves the folder as it
 * was. A node's work lies in a flow file, whose extension comes from the flavour, and for file
 * requests also in a REQ file. Scanning goes the other way: it takes net and node from the file
 * names and turns their lines into table rows, which the listing then numbers.
 */
#include "host/fidonet/outbound_queue.h"

#include "host/core/session.h"
#include "msgbase/util/strings.h"

namespace kite::host {

namespace {

using msgbase::FtnAddress;

// Runs first in the queueing calls and in the scan, because the later steps build their paths from
// *dir.
Status Outbound(Session& s, std::string* dir) {
  *dir = s.config().outbound;
  if (dir->empty()) {
    return Status::InvalidArgument("No outbound folder is set (OUTBOUND in the control file).");
  }
  return Status::OK();
}

Status NotBusy(Session& s, const std::string& dir, const FtnAddress& to) {
  if (msgbase::MailerBusy(s.fs(), dir, s.config().zone, to)) {
    return Status::Busy(msgbase::FormatFtnAddress(to) +
                        " is in session with the mailer now; try again later.");
  }
  return Status::OK();
}

// Takes the bytes as unsigned, so characters above 0x7F pass instead of counting as negative. Line
// breaks must be refused because an entry is one line of its file, and a name holding one would be
// read back as two entries. Spaces pass here; QueueRequest refuses them itself.
bool PlainText(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool IsAbsolute(std::string_view real) { return !real.empty() && real.front() == '/'; }

// Ends a folder name with exactly one added slash when it has none, and leaves an empty name
// empty.
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

// Two files are touched for one request: the node's flow file is created first, then the wanted
// name is added as a line of its REQ file. Both paths are built from the same folder, zone and
// address, so they belong to the same node.
Status QueueRequest(Session& s, std::string_view file_name, const FtnAddress& to,
                    msgbase::Flavour flavour) {
  std::string dir;
  KITE_RETURN_IF_ERROR(Outbound(s, &dir));
  if (file_name.empty() || !PlainText(file_name) || file_name.find(' ') != std::string::npos ||
      msgbase::StartsWithFlowMark(file_name)) {
    return Status::InvalidArgument("That is not a file name the mailer can request.");
  }
  KITE_RETURN_IF_ERROR(NotBusy(s, dir, to));
  const int zone = s.config().zone;
  KITE_RETURN_IF_ERROR(msgbase::TouchOutboundFile(
      s.fs(), msgbase::OutboundFile(dir, zone, to, msgbase::FlowExtension(flavour))));
  return msgbase::AppendOutboundLine(s.fs(), msgbase::OutboundFile(dir, zone, to, "REQ"),
                                     file_name);
}

// Judges the resolved path, not the typed one, so links and relative parts cannot hide where the
// file really lies. The disk is asked about the file last, so a caller learns whether it exists
// only for a path inside a permitted folder.
Status CheckAttachPath(Session& s, std::string_view path) {
  if (path.empty() || !PlainText(path) || msgbase::StartsWithFlowMark(path)) {
    return Status::InvalidArgument("That path cannot be attached.");
  }
  const std::string real = s.fs().RealPath(path);
  // The folder test below compares only the beginnings of strings. A leftover "/../" would defeat
  // it: "/files/../etc/x" begins with "/files/" but lies outside that folder.
  if (!IsAbsolute(real) || real.find("/../") != std::string::npos ||
      real.find("/./") != std::string::npos) {
    return Status::InvalidArgument("Attach a file by its full path.");
  }
  bool permitted = false;
  for (const std::string& allowed : s.config().attach_paths) {
    const std::string folder = s.fs().RealPath(allowed);
    // The slash ends the comparison at a folder boundary. With "/files" permitted, "/files/a.zip"
    // matches "/files/", while "/files2/a.zip" does not. An allowed folder that does not resolve
    // to an absolute path permits nothing.
    if (IsAbsolute(folder) && real.rfind(WithSlash(folder), 0) == 0) permitted = true;
  }
  if (!permitted) {
    return Status::InvalidArgument(
        "Only files inside the folders of ATTACHPATH (control file) can be attached.");
  }
  platform::DirEntry e;
  Status st = s.fs().Stat(path, &e);
  if (st.IsNotFound()) return Status::NotFound("File not found on disk.");
  if (!st.ok()) return st;
  if (e.is_dir) return Status::InvalidArgument("That is a folder, not a file.");
  return Status::OK();
}

Status QueueAttach(Session& s, std::string_view path, const FtnAddress& to,
                   msgbase::Flavour flavour) {
  std::string dir;
  KITE_RETURN_IF_ERROR(Outbound(s, &dir));
  Status check = CheckAttachPath(s, path);
  if (!check.ok() && !check.IsNotFound()) return check;
  KITE_RETURN_IF_ERROR(NotBusy(s, dir, to));
  return msgbase::AppendOutboundLine(
      s.fs(), msgbase::OutboundFile(dir, s.config().zone, to, msgbase::FlowExtension(flavour)),
      s.fs().RealPath(path));
}

// A poll carries no line of its own: the existence of the flow file is the whole order.
// QueueRequest uses the same call for its flow file.
Status QueuePoll(Session& s, const FtnAddress& to, msgbase::Flavour flavour) {
  std::string dir;
  KITE_RETURN_IF_ERROR(Outbound(s, &dir));
  KITE_RETURN_IF_ERROR(NotBusy(s, dir, to));
  return msgbase::TouchOutboundFile(
      s.fs(), msgbase::OutboundFile(dir, s.config().zone, to, msgbase::FlowExtension(flavour)));
}

namespace {

// Appends the non-empty lines of the file to *out. A file over the limit is not refused; its first
// kMaxFlowFile bytes are read and the rest is ignored.
Status ReadLines(platform::FileSystem& fs, const std::string& path, std::vector<std::string>* out) {
  auto f = fs.Open(path, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!f.ok()) return f.status();
  uint64_t size = 0;
  KITE_RETURN_IF_ERROR((*f)->Size(&size));
  // A flow file is a list of paths; anything far larger is not one of ours.
  constexpr uint64_t kMaxFlowFile = 1 << 20;
  if (size > kMaxFlowFile) size = kMaxFlowFile;
  std::string text(size, '\0');
  size_t got = 0;
  KITE_RETURN_IF_ERROR(
      (*f)->ReadAt(0, {reinterpret_cast<uint8_t*>(text.data()), text.size()}, &got));
  // The read may bring fewer bytes than asked for, and without the cut the zero bytes left over
  // would become part of the last line.
  text.resize(got);
  size_t pos = 0;
  while (pos < text.size()) {
    // Either character ends a line, so CR LF yields an empty piece that is skipped. In "A\r\nB"
    // the first end is 1 and gives "A", position 2 is the LF and gives nothing, and "B" runs to
    // the end of the text.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) out->push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return Status::OK();
}

// The first eight characters of a file name are two hexadecimal numbers, net and then node:
// 00FA0014.REQ belongs to 250/20. Other names, folders and unreadable files are passed over, and a
// folder that cannot be listed adds nothing, so the scan still succeeds.
void AddEntries(platform::FileSystem& fs, const std::string& dir, std::string_view pattern,
                std::vector<OutboundEntry>* table) {
  std::vector<platform::DirEntry> files;
  if (!fs.List(dir, pattern, &files).ok()) return;
  for (const auto& f : files) {
    if (f.is_dir || f.name.size() < 8) continue;
    uint32_t net = 0, node = 0;
    if (!msgbase::TryHexToLong(f.name.substr(0, 4), &net) ||
        !msgbase::TryHexToLong(f.name.substr(4, 4), &node)) {
      continue;
    }
    std::vector<std::string> lines;
    if (!ReadLines(fs, dir + f.name, &lines).ok()) continue;
    for (const std::string& line : lines) {
      if (table->size() >= kMaxOutboundEntries) return;
      const size_t space = line.find(' ');
      // Without a space the position is npos, the largest size_t, so the minimum becomes 80 and a
      // long line is cut there.
      table->push_back({line.substr(0, std::min<size_t>(space, 80)), static_cast<int>(net),
                        static_cast<int>(node)});
    }
  }
}

}  // namespace

Status ScanOutbound(Session& s, OutboundTables* out) {
  std::string dir;
  KITE_RETURN_IF_ERROR(Outbound(s, &dir));
  out->requests.clear();
  out->attaches.clear();
  dir = msgbase::OutboundFolder(dir, s.config().zone,
                                {.zone = static_cast<uint16_t>(s.config().zone)});
  AddEntries(s.fs(), dir, "*.REQ", &out->requests);
  AddEntries(s.fs(), dir, "*.?LO", &out->attaches);
  return Status::OK();
}

std::vector<std::string> OutboundListing(const std::vector<OutboundEntry>& entries, bool attaches) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < entries.size(); ++i) {
    const OutboundEntry& e = entries[i];
    const std::string& n = e.name;
    // The test looks at the first two letters of a three-letter extension. Skipping happens after
    // the position is fixed, so the numbers shown remain positions in the table plus one.
    if (attaches && n.size() >= 4 && n[n.size() - 3] == 'M' && n[n.size() - 2] == 'O') continue;
    const std::string number = msgbase::RightAligned(std::to_string(i + 1), 3);
    const std::string address = std::to_string(e.net) + "/" + std::to_string(e.node);
    // The fifth entry, for 250/20, gives "  5 250/20", which is ten characters and is padded to 13
    // before the name.
    rows.push_back(msgbase::LeftAligned(number + " " + address, 13) + n);
  }
  return rows;
}

}  // namespace kite::host
