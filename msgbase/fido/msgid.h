// The ^AMSGID and ^AREPLY lines of messages written on this system: the
// message's origin address and a serial number that no other message of
// this system has.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/fido/ftn_address.h"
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

}  // namespace kite::msgbase
