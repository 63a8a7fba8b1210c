/*
 * Turns a session's resume state into a 14-byte image and back, and builds the file name for a
 * node. Both directions take their offsets from resume_layout, so a field added to one must be
 * added to the other.
 */
#include "msgbase/records/resume_file.h"

#include "msgbase/util/bytes.h"

namespace kite::msgbase {

void EncodeResumeFile(const ResumeFile &r, std::span<uint8_t, kResumeFileSize> out) {
  using namespace resume_layout;
  std::span<uint8_t> b(out);
  PutU16LE(b, kUserNumber, r.user_number);
  PutU16LE(b, kHour, r.hour);
  PutU16LE(b, kMinute, r.minute);
  PutU16LE(b, kSecond, r.second);
  PutU16LE(b, kHundredths, r.hundredths);
  PutU8(b, kPort, r.port);
  PutU16LE(b, kPortSpeed, r.port_speed);
  PutBool(b, kLocal, r.local);
}

ResumeFile DecodeResumeFile(std::span<const uint8_t, kResumeFileSize> in) {
  using namespace resume_layout;
  std::span<const uint8_t> b(in);
  ResumeFile r;
  r.user_number = GetU16LE(b, kUserNumber);
  r.hour = GetU16LE(b, kHour);
  r.minute = GetU16LE(b, kMinute);
  r.second = GetU16LE(b, kSecond);
  r.hundredths = GetU16LE(b, kHundredths);
  r.port = GetU8(b, kPort);
  // 57600 is stored as 0xE100; a signed read would give -7936.
  r.port_speed = GetU16LE(b, kPortSpeed);
  r.local = GetBool(b, kLocal);
  return r;
}

std::string ResumeFileName(int node) { return "KITETIM" + std::to_string(node) + ".DAT"; }

}  // namespace kite::msgbase
