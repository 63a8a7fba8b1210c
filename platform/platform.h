// The pieces of the operating-system seam a program is built from. main() builds
// the Linux ones; tests build fakes. Pointers that may be null say so.
#pragma once

namespace kite::platform {

class FileSystem;     // platform/file_system.h
class Clock;          // platform/clock.h
class ProcessRunner;  // platform/process_runner.h
class SerialLine;     // platform/serial_line.h: the caller's line (null in local mode)
class Console;        // platform/console.h: the sysop's screen and keyboard
class InputWaiter;    // platform/input_waiter.h: sleeps until line/console input or a deadline
class Speaker;        // platform/speaker.h: tones
class SpellChecker;   // platform/spell_checker.h: null when no dictionary is installed
class PasswordHasher; // platform/password_hash.h
class Printer;        // platform/printer.h: the printer device of batch reports

struct Platform {
  FileSystem* fs = nullptr;
  Clock* clock = nullptr;
  ProcessRunner* runner = nullptr;
  SerialLine* line = nullptr;
  Console* console = nullptr;
  InputWaiter* waiter = nullptr;
  Speaker* speaker = nullptr;
  SpellChecker* spell = nullptr;
  PasswordHasher* hasher = nullptr;
  Printer* printer = nullptr;
};

}  // namespace kite::platform
