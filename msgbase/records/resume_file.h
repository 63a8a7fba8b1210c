// KITETIM<node>.DAT: carries a session across a door that ends the host, and
// the sysop's fast logon. One 14-byte record, rewritten whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kite::msgbase {

inline constexpr size_t kResumeFileSize = 14;

struct ResumeFile {
  uint16_t user_number = 0;  // record number in the user file
  uint16_t hour = 0;         // time of day written: becomes the resumed logon time
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t hundredths = 0;
  uint8_t port = 0;  // 1-based; 0 in local mode
  // Stored as the old Integer, read back unsigned: speeds above 32767
  // (38400, 57600) must not come back negative.
  uint16_t port_speed = 0;
  bool local = false;

  bool operator==(const ResumeFile &) const = default;
};

namespace resume_layout {
inline constexpr size_t kUserNumber = 0;            // u16
inline constexpr size_t kHour = kUserNumber + 2;    // u16
inline constexpr size_t kMinute = kHour + 2;        // u16
inline constexpr size_t kSecond = kMinute + 2;      // u16
inline constexpr size_t kHundredths = kSecond + 2;  // u16
inline constexpr size_t kPort = kHundredths + 2;    // u8
inline constexpr size_t kPortSpeed = kPort + 1;     // i16
inline constexpr size_t kLocal = kPortSpeed + 2;    // bool
inline constexpr size_t kEnd = kLocal + 1;
static_assert(kEnd == kResumeFileSize);
}  // namespace resume_layout

void EncodeResumeFile(const ResumeFile &r, std::span<uint8_t, kResumeFileSize> out);
ResumeFile DecodeResumeFile(std::span<const uint8_t, kResumeFileSize> in);

// "KITETIM" + node in decimal + ".DAT".
std::string ResumeFileName(int node);

}  // namespace kite::msgbase
