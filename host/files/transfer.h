// Moving files to and from the caller through the sysop's transfer batch
// files (FILETRAN.BAT for one file either way, BATCHTRA.BAT for several to the
// caller, SIMUL.BAT for bidirectional protocols), run by the ExternalRunner
// with the caller's connection as their standard input and output.
//
// A transfer counts by the protocol program's exit status: 0 is sent (or
// received), anything else is not, and nothing is charged or credited.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/services/external_runner.h"
#include "host/core/services/file_sender.h"
#include "host/core/session.h"

namespace kite::host {

inline constexpr char kSingleTransferBatch[] = "FILETRAN.BAT";
inline constexpr char kBatchTransferBatch[] = "BATCHTRA.BAT";
inline constexpr char kBidirectionalBatch[] = "SIMUL.BAT";

// The caller's protocol: asks until a letter of the table, "Q" (nullptr) or,
// when `offer_default`, an empty answer for the caller's default protocol.
const ProtocolEntry* ChooseProtocol(Session& s, bool offer_default);
void ListProtocols(Session& s);

// Minutes for `bytes` with the protocol at the connect speed, to two
// decimals; 0 in a local session or at connect speed 0.
double EstimateMinutes(const Session& s, const ProtocolEntry& p, int64_t bytes);

// Runs a transfer batch file with its arguments through the ExternalRunner.
// Says why on one line and returns an error when it cannot run (no runner, the
// batch file missing); otherwise the program's exit code.
Result<int> RunTransferBatch(Session& s, const std::string& batch,
                             const std::vector<std::string>& args);

// Commands 113 .. 117.
void RunTransferCommand(Session& s, int number);

// Is `name` ("NAME.EXT" or "NAME.") an upload name the board accepts: an 8.3
// name of letters, digits, '_' and '-', not starting with '-'.
bool ValidUploadName(const std::string& name);

// FileSender: SendFileByPath.
class ProtocolFileSender : public FileSender {
 public:
  bool SendFileByPath(Session& s, const std::string& path) override;
};

// The per-node work names.
std::string UploadWorkDir(const Session& s);   // "KITEUP<node>.TMP"
std::string BenchmarkFile(const Session& s);   // "PROTBENC<node>.TMP"
std::string PlaypenDir(const Session& s);      // PLAYPEN\NODE<node>

}  // namespace kite::host
