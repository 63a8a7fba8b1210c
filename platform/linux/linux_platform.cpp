/*
 * Builds the services a program starts with and publishes them through one table of pointers. Open
 * runs in a fixed order: drive map, board files, board key, spelling checker, and a failure in the
 * first three returns before the next step runs. The table points into this object's own members,
 * so it is good only as long as the object lives.
 */
#include "platform/linux/linux_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_path.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_speaker.h"
#include "platform/linux/sodium_password_hasher.h"

namespace kite::platform {

LinuxPlatform::LinuxPlatform(const DriveMap& drives) : fs_(drives) {
  platform_.fs = &fs_;
  platform_.clock = &clock_;
  platform_.runner = &runner_;
  platform_.waiter = &waiter_;
  platform_.printer = &printer_;
}

// Defined here because the header only forward-declares LinuxSpeaker, and unique_ptr needs the
// complete type to delete it.
LinuxPlatform::~LinuxPlatform() = default;

Result<std::unique_ptr<LinuxPlatform>> LinuxPlatform::Open(const Options& options) {
  DriveMap drives;
  Status s = LoadDriveMap("", &drives);
  if (!s.ok()) return Status::InvalidArgument("DRIVES.CFG: " + s.ToString());
  std::unique_ptr<LinuxPlatform> p(new LinuxPlatform(drives));
  if (!options.board_files.empty()) {
    bool board = false;
    // One hit is enough; once board is true the || skips the remaining lookups.
    for (const std::string& name : options.board_files) board = board || p->fs_.Exists(name);
    if (!board) return Status::NotFound(options.board_files.front());
  }
  if (options.password_hasher) KITE_RETURN_IF_ERROR(p->OpenPasswordHasher());
  if (options.spell_checker) {
    p->spell_ = HunspellSpellChecker::Open();
    p->platform_.spell = p->spell_.get();
  }
  return p;
}

Status LinuxPlatform::OpenPasswordHasher() {
  // A repeated call keeps the open hasher. A failed call leaves hasher_ empty, so it can be tried
  // again.
  if (hasher_) return Status::OK();
  // Passwords are stored as keyed hashes; without the board's key no one
  // could log on, so a key that cannot be read or made stops the start.
  auto hasher = SodiumPasswordHasher::Open(kBoardSecretFile);
  if (!hasher.ok()) {
    const Status& h = hasher.status();
    return Status::IOError(std::string(kBoardSecretFile) + ": " + h.ToString(), h.err());
  }
  hasher_ = std::move(hasher.value());
  platform_.hasher = hasher_.get();
  return Status::OK();
}

void LinuxPlatform::SpeakThrough(Console* console) {
  auto* terminal = dynamic_cast<TerminalBell*>(console);
  // A null console fails the cast just as one without a bell does. Assigning deletes the previous
  // speaker, so pointers taken from the platform earlier go stale.
  speaker_ = terminal ? std::make_unique<LinuxSpeaker>(terminal, &clock_,
                                                      ParseMusicSetting(std::getenv("KITE_MUSIC")))
                     : nullptr;
  platform_.speaker = speaker_.get();
}

int ReportStartFailure(const Status& status) {
  std::fprintf(stderr, "%s\n", status.message().c_str());
  return 1;
}

}  // namespace kite::platform
