// Fido message directories: one FTS-0001 stored message "<n>.MSG" per message, and
// the optional "lastread" file.
//
// Every operation opens, works on and closes its file; nothing is kept between
// calls. Paths are DOS paths handed to the FileSystem as they stand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "msgbase/fido/fido_msg_header.h"
#include "msgbase/text/message_header.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

// Message files longer than this are read only this far; the lines limit ends a
// read long before in any ordinary message.
inline constexpr size_t kMaxFidoFileRead = 65536;
// ReadFidoMessage stops after this many text lines and adds kFidoTooManyLines.
inline constexpr int kMaxFidoTextLines = 98;
inline constexpr std::string_view kFidoTooManyLines = "<Error: Too many lines in message>";
// Width at which ReadFidoMessage wraps a line, preferring a space past kFidoWrapColumn.
inline constexpr size_t kFidoLineWidth = 79;
inline constexpr size_t kFidoWrapColumn = 60;

// dir + "\" + n + ".MSG" (no separator added when dir is empty or already ends in one).
std::string FidoMessagePath(std::string_view dir, int32_t n);

// Header and text of the message file at `path`. A missing, unreadable or short
// (under 190 bytes) file reads as deleted: From "DELETED", line_count 0, OK. Lines
// never carry CR; LF and 0x8D are skipped; lines wrap at 79 characters (a CR
// right after a wrap ends that line, and the CR closing the text starts no empty
// line, so that writing the lines back gives the same text); after 98 lines
// line 99 is kFidoTooManyLines. Only an I/O failure after opening is a Status.
Status ReadFidoMessage(platform::FileSystem& fs, std::string_view path, MessageHeader* out);

// Header fields and the stored text as it stands (up to its first NUL, at most
// kMaxFidoFileRead bytes of file), for copying a message whole. line_count 0.
// Missing or short: deleted, with an empty text.
Status ReadFidoRawMessage(platform::FileSystem& fs, std::string_view path, MessageHeader* out,
                          std::string* text);

// Header fields only; line_count 0, lines untouched. Missing or short: deleted.
Status ReadFidoHeader(platform::FileSystem& fs, std::string_view path, MessageHeader* out);

// Creates or replaces the file: the header (Subject cut to 71, times read 1, zones
// and points 0), the first line_count lines (a line not ending in CR is followed
// by a space), one NUL.
Status WriteFidoMessage(platform::FileSystem& fs, std::string_view path, const MessageHeader& in);

// Creates or replaces the file with the header fields of `in` and a ready-made
// raw text: `text` up to its first NUL, then one NUL.
Status WriteFidoRawMessage(platform::FileSystem& fs, std::string_view path, const MessageHeader& in,
                           std::string_view text);

// Reads the header of an existing file under an exclusive lock on its 190 bytes,
// lets `edit` change it and writes it back unless `edit` returns a non-OK Status
// (which is returned). NotFound when the file does not exist or is shorter than
// a header (it reads as deleted; nothing is written).
Status RewriteFidoHeader(platform::FileSystem& fs, std::string_view path,
                         const std::function<Status(FidoMsgHeader&)>& edit);

// The header WriteFidoMessage writes for `in`: times read 1, zones and points 0.
FidoMsgHeader FidoHeaderFor(const MessageHeader& in);

// Rewrites the 190-byte header of an existing file in place (as WriteFidoMessage
// builds it); the text is not touched. NotFound when the file does not exist. The
// header is locked across the write.
Status UpdateFidoHeader(platform::FileSystem& fs, std::string_view path, const MessageHeader& in);

// The largest number among the "*.MSG" names of `dir` (names whose part before the
// first "." is not a positive number are ignored); 0 when none or no directory.
// Lists the whole directory.
Result<int32_t> HighestFidoMessage(platform::FileSystem& fs, std::string_view dir);

// The hint of a Fido directory's highest number, so that a new message costs the
// same in a directory of 30,000 as of 30: kFidoHintFile holds the number (u32
// little-endian), written by WriteNewFidoMessage under a lock on its bytes.
// Other programs add and remove messages without it, so it is believed only
// while message <hint> exists, and the numbers above it are looked at until
// kFidoProbeGap in a row are free; else the directory is listed. A message is
// looked up name by name in every letter case of ".msg" (digits have none), so
// that no listing is needed for a name that is not there.
inline constexpr std::string_view kFidoHintFile = "HIGHMSG.DAT";
inline constexpr size_t kFidoHintSize = 4;
inline constexpr int kFidoProbeGap = 4;

// HighestFidoMessage through the hint while it holds; the full listing otherwise.
// A message that another program wrote more than kFidoProbeGap numbers above all
// others is not seen until the next listing.
Result<int32_t> HighestFidoMessageHinted(platform::FileSystem& fs, std::string_view dir);

// Before a new message gets its number it is written whole, and synced, to
// kFidoNewFile (by writers holding the hint's lock, so one found there is a
// dead writer's and is removed), or without the hint to the first free one
// of kFidoUnhintedNewStem + "00".."99" (a dead writer's stays; nothing reads
// it as a message).
inline constexpr std::string_view kFidoNewFile = "HIGHMSG.NEW";
inline constexpr std::string_view kFidoUnhintedNewStem = "HIGHMSG.N";
inline constexpr int kFidoUnhintedNewFiles = 100;

// Stores `in` as a new message of `dir` under the next free number and returns it.
// The number is taken by renaming the written file to "<n>.msg" without
// replacing, n = highest + 1 (through the hint), going on with n + 1 while the
// number is taken in any letter case, so concurrent writers never share a
// number, no file is ever written over, and "<n>.msg" appears only whole.
// Where the file system cannot rename so, the number is taken by exclusive
// create and the message written into it. With `raw_text` set, the text is
// written as by WriteFidoRawMessage, else from the lines as by
// WriteFidoMessage.
Result<int32_t> WriteNewFidoMessage(platform::FileSystem& fs, std::string_view dir,
                                    const MessageHeader& in, const std::string* raw_text = nullptr);

// The "lastread" file of a Fido directory: one 16-bit little-endian number.
// NotFound when there is none; Corruption when it is shorter than 2 bytes.
Result<uint16_t> ReadFidoLastread(platform::FileSystem& fs, std::string_view dir);
// Creates or replaces it.
Status WriteFidoLastread(platform::FileSystem& fs, std::string_view dir, uint16_t number);

}  // namespace kite::msgbase
