// Looking into and converting archives through the sysop's KITEARC.BAT. The
// board never opens an archive itself: the batch file gets a two-letter verb
// and paths as separate arguments, writes what it has to show into the
// node's KITEARC<node>.TMP, and the board shows that file.
#pragma once

#include <string>
#include <vector>

#include "host/core/session.h"

namespace kite::host {

inline constexpr char kArchiveBatch[] = "KITEARC.BAT";

// "KITEARC" + node + ".TMP".
std::string ArchiveListingFile(const Session& s);

// The letter of an archive kind for the V, T and R verbs (ARC A, PAK P, ZIP
// Z, LZH L); 0 for any other extension.
char ArchiveLetter(const std::string& extension);

// Runs KITEARC.BAT with the verb and arguments, the listing file cleared
// first. The batch file's exit code, or an error (said to the caller) when it
// could not run.
Result<int> RunArchiveBatch(Session& s, const std::string& verb,
                            const std::vector<std::string>& args);

// View (V) or test (T) of the archive at `path` (a board path) whose name is
// `file_name` (NAME.EXT), then the listing shown.
void ShowArchive(Session& s, char verb, const std::string& path, const std::string& file_name);

// After an upload: converts NAME.EXT to ZIP when its extension is one of
// ZIPEXTS.
void AutoZip(Session& s, const std::string& file_name);

// Commands 106, 107, 108, 112, 132.
void RunArchiveCommand(Session& s, int number);

}  // namespace kite::host
