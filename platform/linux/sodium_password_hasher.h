// Argon2id password hashes keyed by a per-board secret.
//
// The secret is 32 random bytes in a file of the board directory readable by
// the board's user only (mode 0600), created on first use. Losing it makes
// every stored password unusable, which is the point of keeping it apart
// from the user file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/password_hash.h"
#include "platform/status.h"

namespace kite::platform {

inline constexpr const char* kBoardSecretFile = "BOARD.KEY";

class SodiumPasswordHasher : public PasswordHasher {
 public:
  // Loads `secret_path`, creating it with fresh random bytes when it is
  // missing. IOError when it cannot be read or created; Corruption when it
  // has the wrong size.
  static Result<std::unique_ptr<SodiumPasswordHasher>> Open(const std::string& secret_path);

  std::string Hash(std::string_view password, std::string_view name, size_t width) override;

 private:
  explicit SodiumPasswordHasher(const std::array<uint8_t, 32>& secret) : secret_(secret) {}
  std::array<uint8_t, 32> secret_;
};

}  // namespace kite::platform
