// kite3-commands: prints the reference of command numbers (docs/commands.md).
#include <cstdio>
#include <string>

#include "host/app/command_reference.h"
#include "host/app/subsystems.h"
#include "host/core/startup.h"

// Registers the core commands and subsystems before building the text, since a standard number
// absent from the registry would print as not available.
int main() {
  kite::host::HostRegistry registry;
  kite::host::RegisterCoreCommands(registry);
  kite::host::RegisterBoardSubsystems(registry);
  const std::string text = kite::host::CommandReference(registry);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
