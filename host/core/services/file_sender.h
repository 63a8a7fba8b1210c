// Sending one file that is not in the catalog to the caller with the caller's
// protocol (packed mail, CD-ROM files). Provided by the file areas subsystem;
// others ask for it with `s.Service<FileSender>()`.
#pragma once

#include <string>

namespace kite::host {

class Session;

class FileSender {
 public:
  virtual ~FileSender() = default;
  // Asks for the protocol, shows the estimate and sends the file at `path`
  // (a board path, DOS form allowed). Nothing is counted. True only when the
  // protocol program reported the file sent.
  virtual bool SendFileByPath(Session& s, const std::string& path) = 0;
};

}  // namespace kite::host
