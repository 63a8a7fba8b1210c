/*
 * Lets a caller pick a protocol and files, hands the transfer itself to an outside batch program,
 * and books the result. RunTransferCommand leads to download, upload, default protocol, protocol
 * list and benchmark; ProtocolFileSender sends one given path by the same route. The transfers and
 * the benchmark go through RunTransferBatch, whose exit code decides what follows: the catalog,
 * user and daily counters change only after code 0. Work folders and the benchmark file carry the
 * node number in their names, so nodes running at once do not touch each other's files.
 */
#include "host/files/transfer.h"

#include <cmath>
#include <cstdio>

#include "host/files/archive.h"
#include "host/files/files_common.h"
#include "host/io/fatal.h"
#include "msgbase/util/strings.h"
#include "platform/clock.h"
#include "platform/serial_line.h"

namespace kite::host {

namespace {

// Timer slots of the session. The benchmark and SendFileByPath share the download slot, so a
// StartTimer there restarts it; the two directions have slots of their own.
constexpr int kTimerUpload = 2;
constexpr int kTimerDownload = 3;
// The benchmark's arithmetic and its result text spell out 32768 as well, so a change here has to
// be made there too.
constexpr int kBenchmarkBytes = 32768;
constexpr int64_t kSettleAfterTransferMs = 500;

std::string TwoDecimals(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Halves round away from zero: 2.49 gives 2 and 2.5 gives 3.
int RoundedMinutes(double minutes) { return static_cast<int>(std::lround(minutes)); }

// One file chosen for a download.
struct Chosen {
  std::string file_name;  // NAME.EXT as typed
  std::string dir;        // DIRTABLE directory holding it
  int64_t size = 0;       // the catalog's size
  // The estimate of EstimateMinutes, already rounded to two decimals; 0 in a local session.
  double minutes = 0;
};

// The download prompt loop of single and batch downloads. False when the
// caller ended the choice with an empty answer.
bool ChooseOneFile(Session& s, const ProtocolEntry& p, const std::string& prompt, Chosen* out) {
  SessionIo& io = s.io();
  Catalog& c = TheCatalog(s);
  while (true) {
    io.SendLine();
    const std::string name = AskFileName(s, prompt);
    if (name.empty()) return false;
    const uint32_t count = ValueOrFatal(c.Count());
    // The scan below compares names held in the index slots, so the index is brought up to date
    // first; otherwise records added since the last refresh could be missed.
    FatalIfError(c.RefreshIndex(count));
    // Record numbers are searched from 1, which leaves 0 free to mean not found. The scan does not
    // stop at a match, so of several records with the same name the highest number is used.
    uint32_t found = 0;
    for (uint32_t n = 1; n < std::min(count, kQuickIndexSlots); ++n) {
      if (c.Slot(n).FileName() == name) found = n;
    }
    if (found == 0) {
      SayColored(s, 12, "   File " + name + " not found.");
      continue;
    }
    const CatalogRecord r = ValueOrFatal(c.Read(found));
    // The right to a file follows from the area in its record, so the record has to be read before
    // access can be judged.
    if (!CanEnterFileArea(s, r.area)) {
      SayColored(s, 12, "Sorry, but you do not have access to that file!");
      continue;
    }
    const std::string dir = LocateFile(s, name);
    if (dir.empty()) {
      SayColored(s, 12, "   File " + name + " not found on disk.");
      continue;
    }
    out->file_name = name;
    out->dir = dir;
    out->size = r.size;
    out->minutes = EstimateMinutes(s, p, r.size);
    SayColored(s, 12,
               "   File: " + name + "   " + std::to_string(r.size) + " bytes, " +
                   TwoDecimals(out->minutes) + " minutes");
    return true;
  }
}

bool EnoughTime(Session& s, double minutes) {
  if (s.io().MinutesLeft() > RoundedMinutes(minutes)) return true;
  SayColored(s, 12, "You do not have enough time!");
  return false;
}

void SayBegin(Session& s, const std::string& text) { SayColored(s, 15, text); }

// The counters of a download that was sent: every catalog record of the
// file, the caller's and today's.
void CountDownloads(Session& s, const std::vector<Chosen>& files, int minutes) {
  Catalog& c = TheCatalog(s);
  int64_t bytes = 0;
  for (const Chosen& f : files) {
    bytes += f.size;
    const uint32_t count = std::min(ValueOrFatal(c.Count()), kQuickIndexSlots);
    for (uint32_t n = 1; n < count; ++n) {
      if (c.Slot(n).FileName() != f.file_name) continue;
      Result<CatalogRecord> r = c.Read(n);
      // The file has already been sent, so a record that cannot be read or written does not stop
      // the counting; a failed write is only logged.
      if (!r.ok()) continue;
      CatalogRecord rec = r.value();
      rec.downloads = static_cast<uint8_t>(rec.downloads + 1);
      Status w = c.Write(n, rec);
      if (!w.ok()) s.Log("   download count of " + f.file_name + ": " + w.ToString());
      s.today.downloads_by_dir[rec.area] += 1;
    }
  }
  const int n = static_cast<int>(files.size());
  s.user.downloads = static_cast<uint16_t>(s.user.downloads + n);
  s.today.downloads += n;
  // Dividing the sum rather than each size keeps small files from vanishing: three files of 700
  // bytes make 2100 bytes and count as 2, where dividing one by one would give 0.
  const int kbytes = static_cast<int>(bytes / 1000);
  s.user.download_kbytes = static_cast<uint16_t>(s.user.download_kbytes + kbytes);
  s.today.download_kbytes += kbytes;
  s.user.download_minutes = static_cast<uint16_t>(s.user.download_minutes + minutes);
  s.today.download_minutes += minutes;
  for (const Chosen& f : files) s.Log("   downloaded " + f.file_name);
}

// The protocol program runs outside the session's file system and cannot resolve its DOS-style
// names, so paths are turned into real ones before they become arguments.
std::string RealDir(Session& s, const std::string& dir) { return s.fs().RealPath(dir); }

std::string RealFile(Session& s, const std::string& dir, const std::string& file_name) {
  return s.fs().RealPath(JoinDosPath(dir, PlainName(file_name)));
}

std::string Speed(const Session& s) { return std::to_string(s.port_speed); }
std::string Port(const Session& s) { return std::to_string(s.port); }
std::string Letter(const ProtocolEntry& p) { return std::string(1, p.letter); }

void SingleDownload(Session& s, const ProtocolEntry& p) {
  Chosen f;
  // A size of 0 in the catalog ends the download in the same way as an empty answer, before any
  // time is checked or program started.
  if (!ChooseOneFile(s, p, "Enter filename or a blank line to quit : ", &f) || f.size == 0) {
    SayColored(s, 12, "   Aborted");
    return;
  }
  s.io().SendLine();
  SayColored(s, 2,
             "Total: 1 file, " + std::to_string(f.size) + " bytes, " + TwoDecimals(f.minutes) +
                 " minutes.");
  if (!EnoughTime(s, f.minutes)) return;
  SayBegin(s, "Begin " + p.name + " transfer.");
  s.io().StartTimer(kTimerDownload);
  // FILETRAN.BAT takes its arguments by position: protocol letter, directory, file name, port
  // speed, port, and "S" to send or "R" to receive. Upload and Benchmark use the same order.
  Result<int> code = RunTransferBatch(
      s, kSingleTransferBatch,
      {Letter(p), RealDir(s, f.dir), PlainName(f.file_name), Speed(s), Port(s), "S"});
  if (!code.ok() || *code != 0) {
    // An error status was already reported and logged by RunTransferBatch, so only a program that
    // ran and returned nonzero is logged here.
    if (code.ok()) s.Log("   download of " + f.file_name + " not completed");
    return;
  }
  CountDownloads(s, {f}, s.io().MinutesSince(kTimerDownload));
}

// Copies in 64 KB steps until a read returns 0 bytes; a 100000-byte file can take one step of
// 65536 and one of 34464. An existing target is overwritten. After an error a partial target may
// remain, and the callers remove it: BatchDownload with ClearDir, Upload with Remove.
Status CopyFile(platform::FileSystem& fs, const std::string& from, const std::string& to) {
  auto in = fs.Open(from, platform::Access::kRead, platform::Create::kOpenExisting);
  if (!in.ok()) return in.status();
  auto out = fs.Open(to, platform::Access::kReadWrite, platform::Create::kTruncate);
  if (!out.ok()) return out.status();
  std::vector<uint8_t> buf(64 * 1024);
  for (uint64_t off = 0;;) {
    size_t got = 0;
    KITE_RETURN_IF_ERROR((*in)->ReadAt(off, buf, &got));
    if (got == 0) return Status::OK();
    KITE_RETURN_IF_ERROR((*out)->WriteAt(off, std::span<const uint8_t>(buf.data(), got)));
    off += got;
  }
}

// Empties (and makes) a work folder of this node.
Status FreshDir(platform::FileSystem& fs, const std::string& dir) {
  std::vector<platform::DirEntry> old;
  if (fs.List(dir, "*.*", &old).ok()) {
    for (const auto& e : old) {
      if (!e.is_dir) KITE_RETURN_IF_ERROR(fs.Remove(JoinDosPath(dir, e.name)));
    }
  }
  return fs.MakeDir(dir);
}

// Cleans up after a transfer as far as possible: failures are ignored because the outcome is
// already decided, and the folder itself stays for the next use.
void ClearDir(platform::FileSystem& fs, const std::string& dir) {
  std::vector<platform::DirEntry> old;
  if (!fs.List(dir, "*.*", &old).ok()) return;
  for (const auto& e : old) {
    if (!e.is_dir) (void)fs.Remove(JoinDosPath(dir, e.name));
  }
}

void BatchDownload(Session& s, const ProtocolEntry& p) {
  SessionIo& io = s.io();
  const bool playpen = !s.config().playpen.empty();
  // With a playpen the files travel as one wildcard argument; without one each file is an argument
  // of its own, after the five fixed ones.
  const size_t max = playpen ? 30 : 5;
  io.SendLine();
  io.SendLine(playpen ? "Batch-protocol download. Max 30 files."
                      : "Batch-protocol download. Max 5 files.");
  std::vector<Chosen> files;
  while (files.size() < max) {
    Chosen f;
    // The prompt counts from the files accepted so far, so a refused name does not use up a
    // number. An empty answer ends the choice but keeps the files already chosen.
    if (!ChooseOneFile(s, p,
                       "Enter filename #" + std::to_string(files.size() + 1) +
                           " or enter when finished : ",
                       &f)) {
      break;
    }
    files.push_back(f);
  }
  if (files.empty()) {
    SayColored(s, 12, "   Aborted");
    return;
  }
  int64_t bytes = 0;
  double minutes = 0;
  for (const Chosen& f : files) {
    bytes += f.size;
    minutes += f.minutes;
  }
  io.SendLine();
  SayColored(s, 2,
             "Total: " + std::to_string(files.size()) + " files, " + std::to_string(bytes) +
                 " bytes, " + TwoDecimals(minutes) + " minutes.");
  // The whole batch is checked as one sum: three files of 4 minutes each need more than 12 minutes
  // left, even if each alone would fit.
  if (!EnoughTime(s, minutes)) return;
  SayBegin(s, "Begin " + p.name + " transfer.");
  // BATCHTRA.BAT has an order of its own, unlike FILETRAN.BAT: letter, direction, port, speed and
  // number of files, followed by the files or the wildcard.
  std::vector<std::string> args = {Letter(p), "S", Port(s), Speed(s),
                                   std::to_string(files.size())};
  Result<int> code = 0;
  if (playpen) {
    // The node's own playpen folder, so that nodes sharing PLAYPEN never send
    // each other's files. The copies are made here, not by a generated batch
    // file, so that no file name ever becomes a command.
    const std::string pen = PlaypenDir(s);
    Status made = FreshDir(s.fs(), pen);
    for (const Chosen& f : files) {
      if (!made.ok()) break;
      made = CopyFile(s.fs(), JoinDosPath(f.dir, PlainName(f.file_name)),
                      JoinDosPath(pen, PlainName(f.file_name)));
    }
    if (!made.ok()) {
      ClearDir(s.fs(), pen);
      SayColored(s, 12, "The files could not be made ready for the transfer.");
      s.Log("   playpen " + pen + ": " + made.ToString());
      return;
    }
    // Started only once the copies are made, so the caller is not charged for the time spent
    // copying.
    io.StartTimer(kTimerDownload);
    // RunTransferBatch quotes its arguments, so the pattern reaches the batch file as one
    // unexpanded word and is left to the batch file or the protocol program.
    args.push_back(s.fs().RealPath(pen) + "/*.*");
    code = RunTransferBatch(s, kBatchTransferBatch, args);
    ClearDir(s.fs(), pen);
  } else {
    for (const Chosen& f : files) args.push_back(RealFile(s, f.dir, f.file_name));
    io.StartTimer(kTimerDownload);
    code = RunTransferBatch(s, kBatchTransferBatch, args);
  }
  if (!code.ok() || *code != 0) {
    if (code.ok()) s.Log("   batch download not completed");
    return;
  }
  CountDownloads(s, files, io.MinutesSince(kTimerDownload));
}

void Upload(Session& s, const ProtocolEntry& p) {
  SessionIo& io = s.io();
  const std::string name = AskFileName(s, "Enter filename : ");
  if (name.empty()) return;
  if (!ValidUploadName(name)) {
    io.SendLine("Sorry, but that filename is invalid. Please try again.");
    return;
  }
  CatalogRecord rec;
  msgbase::SplitFileName(name, &rec.name, &rec.extension);
  // The same checks run again under the catalog's lock just before the
  // record is added; these spare the caller a transfer that would be refused.
  const auto duplicate = [&](Catalog& c, bool from_disk) -> std::string {
    const uint32_t count = std::min(ValueOrFatal(c.Count()), kQuickIndexSlots);
    if (!from_disk) FatalIfError(c.RefreshIndex(count));
    bool other_ext = false;
    for (uint32_t n = 1; n < count; ++n) {
      std::string n_name, n_ext;
      if (from_disk) {
        Result<CatalogRecord> r = c.Read(n);
        if (!r.ok()) continue;
        n_name = r->name, n_ext = r->extension;
      } else {
        n_name = c.Slot(n).name, n_ext = c.Slot(n).extension;
      }
      if (n_name != rec.name) continue;
      if (n_ext == rec.extension) return "Sorry, but that file already exists.";
      // The scan goes on, because an exact match further down takes precedence. With TOOL.ARC in
      // record 3 and TOOL.ZIP in record 9, an upload of TOOL.ZIP is told that the file exists, not
      // that its extension differs.
      other_ext = true;
    }
    if (other_ext) return "Sorry, but that file already exists with a different extension.";
    if (!LocateFile(s, name).empty()) return "on disk";
    return {};
  };
  const auto refuse = [&](const std::string& why) {
    if (why == "on disk") {
      io.SendLine("The file you are trying to upload exists on disk, but not in ");
      io.SendLine("the file catalog. Please inform the sysop of this as soon as ");
      io.SendLine("possible.");
    } else {
      io.SendLine(why);
    }
  };
  Catalog& c = TheCatalog(s);
  if (std::string why = duplicate(c, false); !why.empty()) {
    refuse(why);
    return;
  }
  const DirEntry* up = UploadDirEntry(s);
  if (up == nullptr) {
    io.SendLine("The upload directory cannot be located. Please inform the sysop ");
    io.SendLine("of this as soon as possible.");
    return;
  }
  io.SendLine("Please enter a description for this file (max=50 chars)");
  io.SendText(">");
  rec.description = io.InputField(45, true);
  io.SendLine();
  SayBegin(s, "Begin " + p.name + " upload of " + name + ".");

  // The protocol program receives into a folder of its own that is emptied
  // first; the file reaches the upload directory only once it is complete.
  const std::string work = UploadWorkDir(s);
  if (Status st = FreshDir(s.fs(), work); !st.ok()) {
    SayColored(s, 12, "The upload cannot be received now. Please inform the sysop.");
    s.Log("   upload folder " + work + ": " + st.ToString());
    return;
  }
  io.StartTimer(kTimerUpload);
  Result<int> code = RunTransferBatch(s, kSingleTransferBatch,
                                      {Letter(p), s.fs().RealPath(work), PlainName(name),
                                       Speed(s), Port(s), "R"});
  const int minutes = io.MinutesSince(kTimerUpload);
  // What arrived: the file of the caller's name, or the one file received.
  std::string received;
  std::vector<platform::DirEntry> got;
  if (code.ok() && *code == 0 && s.fs().List(work, "*.*", &got).ok()) {
    std::vector<platform::DirEntry> files;
    for (const auto& e : got) {
      if (!e.is_dir) files.push_back(e);
    }
    for (const auto& e : files) {
      // Names are compared in upper case because the protocol program may store the file in
      // another case. Empty files do not count as received.
      if (msgbase::UpperCase(e.name) == PlainName(name) && e.size > 0) received = e.name;
    }
    // Some protocols take the name from the sender. A single nonempty file is therefore accepted
    // under any name; with two or more files and no match it is unclear which one is meant, and
    // the upload counts as aborted.
    if (received.empty() && files.size() == 1 && files[0].size > 0) received = files[0].name;
  }
  if (received.empty()) {
    ClearDir(s.fs(), work);
    SayColored(s, 4, "Aborted Transfer.");
    s.Log("   upload of " + name + " not completed");
    return;
  }
  rec.date = TodayMMDDYY(s);
  rec.downloads = 0;
  rec.area = s.conference.file_area != 0 ? s.conference.file_area
                                         : static_cast<uint8_t>(msgbase::kUnplacedUploadsArea);
  rec.uploader = s.user.name.substr(0, 25);
  // The target bears the name the caller typed and the source the name that arrived, so a file
  // received under another name gets the announced one here.
  const std::string target = JoinDosPath(up->path, PlainName(name));
  const std::string source = JoinDosPath(work, received);
  bool moved = false;
  // The file is moved inside the append step, after the checks were repeated on the locked
  // catalog, so that another node cannot claim the name between check and move. `rec` and `moved`
  // are captured by reference and are used again once Append returns.
  Result<uint32_t> added = c.Append(rec, [&](Catalog& locked) -> Status {
    if (std::string why = duplicate(locked, true); !why.empty()) {
      return Status::AlreadyExists(why);
    }
    platform::DirEntry st;
    if (!s.fs().Stat(source, &st).ok()) return Status::NotFound(source);
    Status mv = s.fs().Rename(source, target);
    if (!mv.ok()) {
      // Another file system: copy, and keep nothing half-written.
      mv = CopyFile(s.fs(), source, target);
      if (!mv.ok()) {
        (void)s.fs().Remove(target);
        return mv;
      }
    }
    moved = true;
    // The size is limited to what the record's signed 32-bit field can hold: a file of 3000000000
    // bytes is entered as 2147483647.
    rec.size = static_cast<int32_t>(std::min<int64_t>(DiskFileSize(s, up->path, name), INT32_MAX));
    return Status::OK();
  });
  ClearDir(s.fs(), work);
  if (!added.ok()) {
    // Append can still fail after the move, which would leave a file without a record. The flag
    // matters: when the move did not happen, a file of that name may be someone else's and must
    // stay.
    if (moved) (void)s.fs().Remove(target);
    if (added.status().IsAlreadyExists() && added.status().message() == "on disk") {
      refuse("on disk");
    } else if (added.status().IsAlreadyExists()) {
      io.SendLine(added.status().message());
    } else {
      SayColored(s, 12, "Your upload could not be stored. Please inform the sysop.");
    }
    s.Log("   upload of " + name + " refused: " + added.status().ToString());
    return;
  }
  s.user.uploads = static_cast<uint16_t>(s.user.uploads + 1);
  s.today.uploads += 1;
  s.user.upload_kbytes = static_cast<uint16_t>(s.user.upload_kbytes + rec.size / 1000);
  s.today.upload_kbytes += rec.size / 1000;
  s.user.upload_minutes = static_cast<uint16_t>(s.user.upload_minutes + minutes);
  s.today.upload_minutes += minutes;
  if (!s.config().no_upload_time) io.AdjustTime(minutes);
  s.Log("   uploaded " + name);
  // Comes after the counters, so the credited kilobytes are those of the file as it was received.
  AutoZip(s, name);
}

void ChooseDefaultProtocol(Session& s) {
  const ProtocolEntry* p = ChooseProtocol(s, false);
  if (p != nullptr) s.user.default_protocol = p->letter;
}

void Benchmark(Session& s) {
  const ProtocolEntry* p = ChooseProtocol(s, false);
  if (p == nullptr) return;
  SessionIo& io = s.io();
  const std::string file = BenchmarkFile(s);
  {
    // The enclosing block limits the open file to the writing, so that it is released before the
    // protocol program reads it.
    auto f = s.fs().Open(file, platform::Access::kReadWrite, platform::Create::kTruncate);
    Status w = f.ok() ? (*f)->WriteAt(0, std::vector<uint8_t>(kBenchmarkBytes, 0)) : f.status();
    if (!w.ok()) {
      SayColored(s, 12, "The benchmark file could not be written.");
      s.Log("   benchmark: " + w.ToString());
      (void)s.fs().Remove(file);
      return;
    }
  }
  SayBegin(s, "Begin " + p->name + " download of " + file + " ");
  io.StartTimer(kTimerDownload);
  Result<int> code = RunTransferBatch(s, kSingleTransferBatch,
                                      {Letter(*p), ".", file, Speed(s), Port(s), "S"});
  const int m = io.MinutesSince(kTimerDownload);
  (void)s.fs().Remove(file);
  if (!code.ok()) return;
  char per_byte[32], constant[32];
  std::snprintf(per_byte, sizeof per_byte, "%.2f", std::round(m / 32768.0 * 100) / 100);
  std::snprintf(constant, sizeof constant, "%.2f",
                std::round(m * static_cast<double>(s.connect_speed) / 32768.0 * 1000) / 1000);
  io.SendLine();
  io.SendLine("Benchmark results:");
  io.SendLine("File size.......... 32768 bytes");
  io.SendLine("Transfer time...... " + std::to_string(m) + " minutes");
  io.SendLine(std::string("Time per byte...... ") + per_byte + " min/byte");
  io.SendLine("Baud rate.......... " + std::to_string(s.connect_speed) + " baud");
  io.SendLine(std::string("Time constant...... ") + constant);
  io.SendLine();
  if (*code != 0) io.SendLine("The protocol program reported that the transfer failed.");
}

void Download(Session& s) {
  const ProtocolEntry* p = ChooseProtocol(s, true);
  if (p == nullptr) return;
  if (p->bidirectional) {
    // The sample SIMUL.BAT has no bidirectional driver to run; the board says
    // so rather than pretend.
    SayColored(s, 12, "Simultaneous transfers are not offered on this board.");
    return;
  }
  if (p->batch) {
    BatchDownload(s, *p);
  } else {
    SingleDownload(s, *p);
  }
}

}  // namespace

std::string UploadWorkDir(const Session& s) { return "KITEUP" + std::to_string(s.node) + ".TMP"; }
std::string BenchmarkFile(const Session& s) {
  return "PROTBENC" + std::to_string(s.node) + ".TMP";
}
std::string PlaypenDir(const Session& s) {
  return JoinDosPath(s.config().playpen, "NODE" + std::to_string(s.node));
}

// Lower case letters are refused, so the name must already be in upper case. READ_ME.TXT passes;
// A.B.C has too many dots, and -X.TXT begins with a dash, which a program could read as an option.
// An empty extension passes, since the final test holds for an empty string.
bool ValidUploadName(const std::string& name) {
  std::string base, ext;
  if (std::count(name.begin(), name.end(), '.') > 1) return false;
  msgbase::SplitFileName(name, &base, &ext);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || base[0] == '-') return false;
  const auto ok = [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
  };
  return std::all_of(base.begin(), base.end(), ok) && std::all_of(ext.begin(), ext.end(), ok);
}

// The conversion to double comes before the division, so fractions survive: 20000 bytes at
// efficiency 1 and speed 2400 give 8.333, returned as 8.33. The first test also keeps a speed of 0
// from being a divisor.
double EstimateMinutes(const Session& s, const ProtocolEntry& p, int64_t bytes) {
  if (s.local || s.connect_speed <= 0) return 0;
  const double minutes = static_cast<double>(bytes) * p.efficiency / s.connect_speed;
  return std::round(minutes * 100) / 100;
}

void ListProtocols(Session& s) {
  SessionIo& io = s.io();
  io.SendLine();
  for (const ProtocolEntry& p : s.control.protocols) {
    io.SetColor(14);
    io.SendText(std::string(1, p.letter) + " ");
    io.SetColor(15);
    io.SendText(msgbase::LeftAligned(p.name, 22));
    io.SetColor(2);
    io.SendLine(p.description);
  }
  io.RestoreDefaultColor();
  io.SendLine();
}

const ProtocolEntry* ChooseProtocol(Session& s, bool offer_default) {
  SessionIo& io = s.io();
  // A stored letter that is no longer in the protocol table gives no default; the prompt then does
  // not offer one and an empty answer asks again.
  const ProtocolEntry* def =
      offer_default && s.user.default_protocol != 0 ? s.control.FindProtocol(s.user.default_protocol)
                                                    : nullptr;
  while (true) {
    if (def != nullptr) {
      io.SendText("Enter protocol letter, (?) for list, [Q] to abort, or [enter] for [" +
                  std::string(1, def->letter) + "] > ");
    } else {
      io.SendText("Enter protocol letter, (?) for list, or [Q] to abort > ");
    }
    const std::string answer = msgbase::UpperCase(io.InputField(1, true));
    if (answer.empty()) {
      if (def != nullptr) return def;
      continue;
    }
    if (answer == "?") {
      ListProtocols(s);
      continue;
    }
    // "?" and "Q" are tested before the table, so a protocol listed under either letter could not
    // be chosen by typing it.
    if (answer == "Q") return nullptr;
    if (const ProtocolEntry* p = s.control.FindProtocol(answer[0])) return p;
    SayColored(s, 12, "There is no protocol " + answer + ": ? lists them.");
  }
}

// An error result means that the program did not run, and the caller has been told why by then. A
// nonzero exit code is still an ok result, so users of this function must test both.
Result<int> RunTransferBatch(Session& s, const std::string& batch,
                             const std::vector<std::string>& args) {
  ExternalRunner* runner = s.Service<ExternalRunner>();
  if (runner == nullptr) {
    SayColored(s, 12, "File transfers are not available on this board.");
    s.Log("   no outside-program runner for " + batch);
    return Status::NotSupported("no runner");
  }
  if (!s.fs().Exists(batch)) {
    SayColored(s, 12, "The transfer program " + batch + " is missing. Please inform the sysop.");
    s.Log("   " + batch + " is missing");
    return Status::NotFound(batch);
  }
  ExternalCommand cmd;
  // The sysop's batch file gets every word as an argument of its own.
  cmd.shell = "exec sh ./" + batch + " \"$@\"";
  cmd.argv = args;
  cmd.what = batch;
  Result<int> code = runner->RunExternal(s, cmd);
  // The protocol's last bytes (the receiver's "OO" after the sender has
  // gone, a cancel) must not reach the menu as the caller's keys: what comes
  // in during a short settling time after the program is thrown away.
  if (platform::SerialLine* line = s.io().line()) {
    line->PurgeInput();
    s.platform().clock->SleepMs(kSettleAfterTransferMs);
    line->PurgeInput();
  }
  if (!code.ok()) {
    SayColored(s, 12, "The transfer program could not be started. Please inform the sysop.");
    s.Log("   " + batch + ": " + code.status().ToString());
  }
  return code;
}

void RunTransferCommand(Session& s, int number) {
  switch (number) {
    case 113: Download(s); break;
    case 114: {
      if (const ProtocolEntry* p = ChooseProtocol(s, true)) Upload(s, *p);
      break;
    }
    case 115: ChooseDefaultProtocol(s); break;
    case 116: ListProtocols(s); break;
    case 117: Benchmark(s); break;
    default: break;
  }
}

// Sends one file by path, true only for exit code 0. Unlike the catalog downloads it needs no
// catalog record and changes no download counters; what a successful send means is left to its
// caller.
bool ProtocolFileSender::SendFileByPath(Session& s, const std::string& path) {
  const ProtocolEntry* p = ChooseProtocol(s, true);
  if (p == nullptr) return false;
  platform::DirEntry st;
  const int64_t size =
      s.fs().Stat(path, &st).ok() && !st.is_dir ? static_cast<int64_t>(st.size) : 0;
  const double minutes = EstimateMinutes(s, *p, size);
  if (size == 0) {
    SayColored(s, 12, "   Aborted");
    return false;
  }
  s.io().SendLine();
  SayColored(s, 2, "Total: 1 file, " + std::to_string(size) + " bytes, " + TwoDecimals(minutes) +
                       " minutes.");
  if (!EnoughTime(s, minutes)) return false;
  SayBegin(s, "Begin " + p->name + " transfer.");
  s.io().StartTimer(kTimerDownload);
  Result<int> code = 0;
  if (p->batch) {
    code = RunTransferBatch(s, kBatchTransferBatch,
                            {Letter(*p), "S", Port(s), Speed(s), "1", s.fs().RealPath(path)});
  } else {
    // Either kind of slash separates the directory: TEXT\NEWS.TXT gives TEXT and NEWS.TXT, while a
    // bare NEWS.TXT gets "." because the batch file expects a directory in that position.
    const size_t cut = path.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? "." : path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    code = RunTransferBatch(s, kSingleTransferBatch,
                            {Letter(*p), s.fs().RealPath(dir), name, Speed(s), Port(s), "S"});
  }
  return code.ok() && *code == 0;
}

}  // namespace kite::host
