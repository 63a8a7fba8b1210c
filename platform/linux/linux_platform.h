// The whole Linux seam of one program, built by main() in one line:
//
//   auto seam = LinuxPlatform::Open({.password_hasher = true});
//   if (!seam.ok()) return ReportStartFailure(seam.status());
//   return RunKite3((*seam)->platform(), args, options);
//
// Files go through the board's drive map (DRIVES.CFG of the current directory
// and the KITE_DRIVE_<X> variables); clock, runner, input waiter and printer
// are always there. The line and the console belong to the program (a board
// opens them once it knows its port), and the speaker comes with the console
// it sounds through.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_input_waiter.h"
#include "platform/linux/linux_printer.h"
#include "platform/linux/linux_process_runner.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace kite::platform {

class Console;
class LinuxSpeaker;

class LinuxPlatform {
 public:
  struct Options {
    // The board's keyed password hasher (kBoardSecretFile, made when missing).
    bool password_hasher = false;
    // The spelling checker, when a dictionary is installed (else none).
    bool spell_checker = false;
    // Files of which one marks the current directory as a board (the
    // control file). When none is there, Open stops with NotFound naming the
    // first, before anything (the board key) is made in a folder that is
    // not a board. Empty: no check.
    std::vector<std::string> board_files;
  };

  // The Status of a failure names the file at fault: "DRIVES.CFG: ..." for a
  // malformed drive map, "<secret file>: ..." for an unreadable board key;
  // a missing board file is NotFound with its name as the message.
  static Result<std::unique_ptr<LinuxPlatform>> Open(const Options& options);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& platform() { return platform_; }
  LinuxClock& clock() { return clock_; }
  LinuxProcessRunner& runner() { return runner_; }

  // Makes or loads the board key and sets platform().hasher (what the
  // password_hasher option does, for a program that checks its board first).
  Status OpenPasswordHasher();

  // The speaker sounds through `console` when it is a terminal of ours (or
  // a node's console socket, ringing every attached console) (its
  // music as KITE_MUSIC sets it), and there is none otherwise. REQUIRES: `console` outlives the speaker's use.
  void SpeakThrough(Console* console);

 private:
  explicit LinuxPlatform(const DriveMap& drives);

  LinuxFileSystem fs_;
  LinuxClock clock_;
  LinuxProcessRunner runner_;
  LinuxInputWaiter waiter_{&clock_};
  LinuxPrinter printer_{runner_};
  std::unique_ptr<PasswordHasher> hasher_;
  std::unique_ptr<SpellChecker> spell_;
  std::unique_ptr<LinuxSpeaker> speaker_;
  Platform platform_;
};

// What every program does when the seam cannot be built: the line of the
// Status ("DRIVES.CFG: Invalid argument: DRIVES.CFG line 2: ...") on standard
// error, and exit code 1.
int ReportStartFailure(const Status& status);

}  // namespace kite::platform
