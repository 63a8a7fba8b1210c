/*
 * Checks a password by hashing it again at the stored value's length.
 */
#include "platform/password_hash.h"

namespace kite::platform {

bool PasswordHasher::Verify(std::string_view password, std::string_view name,
                            std::string_view stored) {
  if (stored.empty()) return false;
  std::string h = Hash(password, name, stored.size());
  unsigned diff = h.size() ^ stored.size();
  // Differences gather in diff without an early exit, wherever the first mismatch lies.
  for (size_t i = 0; i < h.size() && i < stored.size(); ++i) {
    diff |= static_cast<unsigned char>(h[i]) ^ static_cast<unsigned char>(stored[i]);
  }
  return diff == 0;
}

}  // namespace kite::platform
