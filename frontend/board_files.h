// The files of the board folder the front end looks at between two runs of kite3: the door batch
// file an exit door leaves, and the node file's in-use marks.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "msgbase/records/board_file_names.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::frontend {

class BoardFiles {
 public:
  virtual ~BoardFiles() = default;
  // Reads and removes `KITEDOR<node>.BAT`; nullopt when there is none. The text comes back as shell
  // input: DOS line ends and a trailing ^Z are taken out. Corruption (the file is removed all the
  // same) for something that is not a plain file or is far larger than a door command line.
  virtual Result<std::optional<std::string>> TakeDoorFile(int node) = 0;
  // Removes a door batch file nobody is going to run (left by a call that failed).
  virtual void DiscardDoorFile(int node) = 0;
  // The node file's `inUse` mark; a missing file or record reads as free.
  virtual Result<bool> NodeInUse(int node) = 0;
  // Clears the mark of a node whose kite3 ended without running its exit procedures (killed,
  // crashed); a record already free is left untouched.
  virtual Status ClearNodeInUse(int node) = 0;
  // Claims the node for a call of this front end against every other front end on the same board
  // (kite3 marks the node file only once the caller has logged on). False when another one holds
  // it. The claim lasts until ReleaseNode or the end of the process.
  virtual Result<bool> ClaimNode(int node) = 0;
  // Gives the claim back (OK when none is held); the Status of a failed unlock.
  virtual Status ReleaseNode(int node) = 0;
};

// Door files through the folder itself (their names are matched without regard to letter case, as
// kite3 may have written them in any case); the node file through `fs`, which must outlive this.
std::unique_ptr<BoardFiles> NewDiskBoardFiles(std::string board_dir, platform::FileSystem* fs);

using msgbase::DoorFileName;
using msgbase::kNodeClaimFile;

}  // namespace kite::frontend
