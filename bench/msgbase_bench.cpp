// Reads of a 10,000-message area in both formats: header reads and full reads,
// the VX index/body files against one Fido *.MSG file per message.
//
//   msgbase_bench [messages] [directory]
//
// Prints the times and the ratios Fido time / VX time (goals: header reads at
// least 10x, full reads at least 3x faster on VX).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "msgbase/message_base.h"
#include "platform/fake/mem_file_system.h"
#include "platform/linux/linux_file_system.h"

namespace {

using kite::msgbase::AreaFormat;
using kite::msgbase::MessageBase;
using kite::msgbase::MessageHeader;
namespace stdfs = std::filesystem;

constexpr std::string_view kTag = "BENCH.ECHO";
constexpr std::string_view kDir = "FIDO";

// A typical echomail message: a dozen lines of 40 to 75 characters, ~700 bytes.
MessageHeader Typical(int i) {
  MessageHeader h;
  h.from = "Caller Number " + std::to_string(i % 97);
  h.to = "All";
  h.subject = "Discussion thread " + std::to_string(i % 311);
  h.date = "22 Dec 26  01:00:00";
  h.orig_net = 250;
  h.orig_node = static_cast<int16_t>(i % 500);
  const int lines = 8 + i % 9;
  for (int j = 0; j < lines; ++j) {
    std::string line = "Line " + std::to_string(j) + " of message " + std::to_string(i) +
                       ": some ordinary text about modems and ";
    line.resize(40 + (i * 7 + j * 13) % 36, 'x');
    h.lines[j] = line + "\r";
  }
  h.line_count = static_cast<int16_t>(lines);
  return h;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Times {
  double write = 0, header = 0, full = 0;
  long checksum = 0;  // keeps the reads from being optimised away
};

// The library's bytes of a Fido message, put on disk directly: creating a name
// through the case-blind path mapping reads the whole directory, which would make
// filling 10,000 files take minutes without telling anything about reads.
kite::Status PutFido(const std::string& board, int n, const MessageHeader& h) {
  kite::platform::MemFileSystem mem;
  KITE_RETURN_IF_ERROR(kite::msgbase::WriteFidoMessage(mem, "x.msg", h));
  auto bytes = mem.ReadFile("x.msg");
  if (!bytes.ok()) return bytes.status();
  std::ofstream out(stdfs::path(board) / kDir / (std::to_string(n) + ".msg"), std::ios::binary);
  out << *bytes;
  return out.good() ? kite::Status::OK() : kite::Status::IOError("bench write", 0);
}

// Fills the area: VX through the new-message operation, Fido at known numbers.
Times Run(MessageBase& base, const std::string& board, AreaFormat format, int count) {
  Times t;
  base.SetAreaFormat(format);
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) {
    kite::Status s = format == AreaFormat::kVx
                         ? base.WriteNewMessage(kTag, kDir, Typical(i)).status()
                         : PutFido(board, i, Typical(i));
    if (!s.ok()) {
      std::fprintf(stderr, "write %d: %s\n", i, s.ToString().c_str());
      std::exit(1);
    }
  }
  t.write = Seconds(std::chrono::steady_clock::now() - start);
  MessageHeader h;
  start = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) {
    if (!base.ReadMessageHeader(kTag, kDir, i, &h).ok() || h.IsDeleted()) std::exit(2);
    t.checksum += static_cast<long>(h.subject.size());
  }
  t.header = Seconds(std::chrono::steady_clock::now() - start);
  start = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) {
    if (!base.ReadMessage(kTag, kDir, i, &h).ok() || h.IsDeleted()) std::exit(3);
    t.checksum += h.line_count;
  }
  t.full = Seconds(std::chrono::steady_clock::now() - start);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string board = argc > 2 ? argv[2] : "";
  const bool own_dir = board.empty();
  if (own_dir) {
    std::string tmpl = (stdfs::temp_directory_path() / "kite-msgbase-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return 1;
    board = tmpl;
  }
  stdfs::create_directories(stdfs::path(board) / "MSG");
  stdfs::create_directories(stdfs::path(board) / kDir);
  kite::platform::DriveMap map;
  map.board_dir = board;
  kite::platform::LinuxFileSystem fs(map);
  MessageBase base(fs);
  base.SetMessageBasePath("MSG\\");

  Times vx = Run(base, board, AreaFormat::kVx, count);
  Times fido = Run(base, board, AreaFormat::kFido, count);
  base.SetAreaFormat(AreaFormat::kVx);
  base.vx().SetIndexCache(true);
  MessageHeader h;
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) base.ReadMessageHeader(kTag, kDir, i, &h);
  const double vx_cached = Seconds(std::chrono::steady_clock::now() - start);

  // New messages into the full areas. The first Fido one lists the directory
  // (the area was filled without the library's number hint); the others go by
  // the hint and must cost the same whatever the directory's size.
  constexpr int kNew = 100;
  double store_new[2] = {0, 0};
  double first_new[2] = {0, 0};
  for (AreaFormat format : {AreaFormat::kVx, AreaFormat::kFido}) {
    base.SetAreaFormat(format);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kNew; ++i) {
      if (!base.WriteNewMessage(kTag, kDir, Typical(i)).ok()) return 4;
      if (i == 0)
        first_new[format == AreaFormat::kFido] = Seconds(std::chrono::steady_clock::now() - start);
    }
    store_new[format == AreaFormat::kFido] = Seconds(std::chrono::steady_clock::now() - start);
  }
  // The board's highest number of a Fido area (asked before every entry).
  base.SetAreaFormat(AreaFormat::kFido);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kNew; ++i) {
    if (!base.HighestMessage(kTag, kDir).ok()) return 4;
  }
  const double fido_highest = Seconds(std::chrono::steady_clock::now() - start);

  std::printf("messages: %d in %s\n", count, board.c_str());
  std::printf("%-22s %10s %10s %10s\n", "", "VX", "Fido", "Fido/VX");
  std::printf("%-22s %9.3fs %9.3fs %9.1fx\n", "fill the area", vx.write, fido.write,
              fido.write / vx.write);
  std::printf("%-22s %9.3fs %9.3fs %9.1fx  (goal >= 10x)\n", "header reads", vx.header, fido.header,
              fido.header / vx.header);
  std::printf("%-22s %9.3fs %9.3fs %9.1fx  (goal >= 3x)\n", "full reads", vx.full, fido.full,
              fido.full / vx.full);
  std::printf("%-22s %9.3fs %10s %9.1fx\n", "header reads, cached", vx_cached, "",
              fido.header / vx_cached);
  std::printf("%-22s %9.3fs %9.3fs %9.1fx  (%d new messages into the full area)\n", "store new",
              store_new[0], store_new[1], store_new[1] / store_new[0], kNew);
  std::printf("store new, per message after the first: VX %.1f us, Fido %.1f us (first %.1f ms)\n",
              (store_new[0] - first_new[0]) / (kNew - 1) * 1e6,
              (store_new[1] - first_new[1]) / (kNew - 1) * 1e6, first_new[1] * 1e3);
  std::printf("Fido highest number: %.1f us a call\n", fido_highest / kNew * 1e6);
  std::printf("per message: VX header %.1f us, full %.1f us; Fido header %.1f us, full %.1f us\n",
              vx.header / count * 1e6, vx.full / count * 1e6, fido.header / count * 1e6,
              fido.full / count * 1e6);
  if (vx.checksum != fido.checksum - count) {
    // Fido reads carry one more (empty) line after the last CR of every text.
    std::printf("note: checksums differ (%ld vs %ld)\n", vx.checksum, fido.checksum);
  }
  if (own_dir) stdfs::remove_all(board);
  return 0;
}
