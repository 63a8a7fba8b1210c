// kite3-control-file: prints the reference of the control file
// (docs/control-file.md), from the table the board reads the file by.
#include <cstdio>
#include <string>

#include "msgbase/config/control_keywords.h"

int main() {
  const std::string text = kite::msgbase::ControlFileReference();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
