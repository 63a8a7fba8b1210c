// A user record from a damaged or foreign USERS file: any 793 bytes decode
// without crashing, and what decodes encodes back to a record that decodes
// the same (nothing the board would write back is lost or changed).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "msgbase/records/user_record.h"

using kite::msgbase::kUserRecordSize;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<uint8_t, kUserRecordSize> raw{};
  std::memcpy(raw.data(), data, std::min(size, raw.size()));
  const kite::msgbase::UserRecord u = kite::msgbase::DecodeUserRecord(raw);
  std::array<uint8_t, kUserRecordSize> again{};
  kite::msgbase::EncodeUserRecord(u, again);
  const kite::msgbase::UserRecord v = kite::msgbase::DecodeUserRecord(again);
  std::array<uint8_t, kUserRecordSize> third{};
  kite::msgbase::EncodeUserRecord(v, third);
  if (again != third) std::abort();
  if (u.name != v.name || u.password != v.password || u.access_level != v.access_level)
    std::abort();
  return 0;
}
