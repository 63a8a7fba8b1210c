// The ^AMSGID and ^AREPLY lines of messages written on this system: the
// message's origin address and a serial number that no other message of
// this system has.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido/ftn_address.h"
#include "msgbase/text/message_header.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kite::msgbase {

// The file in the board folder that keeps the last serial handed out (one
// 32-bit little-endian number), shared by every process that writes.
inline constexpr char kMsgidSerialFile[] = "MSGID.KT3";

// The clock's count of seconds since 1 January 1970 (local time), the
// serial of a message written now.
uint32_t ClockSerial(const platform::DateTime& now);

// The next serial: `clock_serial`, or one past the last one handed out when
// that is not below it (several messages in one second, or a clock put
// back), so that serials only ever grow. The file is created when missing; a
// short file counts as 0. Read and rewrite happen under the file's
// kWholeFileLockByte, so two processes never get the same serial.
// IOError when the file cannot be opened, read or written.
Result<uint32_t> NextMsgidSerial(platform::FileSystem& fs, std::string_view path,
                                 uint32_t clock_serial);

// "^AMSGID: 2:250/17 0a1b2c3d" (the point when not 0; eight lower-case hex
// digits), without a line end.
std::string MsgidLine(const FtnAddress& origin, uint32_t serial);

// The value of the first control line "^A<name>" of `lines` (a trailing CR
// ignored), spaces around it removed: name "MSGID:" gives
// "2:250/17 0a1b2c3d". Empty when there is none.
std::string KludgeValue(std::span<const std::string> lines, std::string_view name);

// Where a netmail written on this system goes: the net and node of its
// header in the zone of `own`, or for a reply (`original` set) the zone and
// point the original came from (its ^AINTL and ^AFMPT lines).
FtnAddress NetmailDestination(const MessageHeader& m, const MessageHeader* original,
                              const FtnAddress& own);

// The control lines a message written on this system (the board's posts and
// the reader's alike) starts with, each ending in CR: for netmail ^AINTL when
// our zone is known (and ^AFMPT / ^ATOPT for points), then ^AMSGID with `own`
// and `serial`, and for a reply to a message that has one, ^AREPLY with its
// MSGID.
std::vector<std::string> WrittenHereKludges(const MessageHeader& m, const MessageHeader* original,
                                            const FtnAddress& own, bool netmail, uint32_t serial);

// What every program that writes messages here needs to give them their
// control lines: the file system holding kMsgidSerialFile, the time now and
// this system's address.
struct MsgidSource {
  platform::FileSystem& fs;
  platform::DateTime now;
  FtnAddress own;
};

// Puts WrittenHereKludges, with the next serial, in front of the lines of a
// message written here. Without a serial (the serial file cannot be
// written: its Status) or without room for the lines (InvalidArgument) the
// message is left as it was, to be stored without them rather than not at
// all.
Status PutWrittenHereKludges(const MsgidSource& source, bool netmail, const MessageHeader* original,
                             MessageHeader* m);

// A copy of a message is a message of its own: under the original's MSGID it
// would be taken for a duplicate, and dropped, wherever it travels. Its
// ^AMSGID line is replaced by one with the next serial where it stands (or
// put first). Without a serial the copy keeps none rather than the
// original's (the serial file's Status); without room it keeps none either
// (InvalidArgument).
Status GiveOwnMsgid(const MsgidSource& source, MessageHeader* m);

}  // namespace kite::msgbase
