// One-way password hashes for the fixed-width password fields of the user
// files. Nothing can turn a stored value back into a password: logon hashes
// what was typed and compares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kite::platform {

class PasswordHasher {
 public:
  virtual ~PasswordHasher() = default;

  // A printable hash of `password` (bytes as given: callers upper-case first
  // where passwords are case-blind), salted with this board's secret and with
  // `name` (letter case of the name does not matter), exactly `width`
  // characters long (width 1..64). The same inputs always give the same text.
  virtual std::string Hash(std::string_view password, std::string_view name,
                           size_t width) = 0;

  // True when `stored` is the hash of `password` for `name` (compared in
  // constant time). An empty `stored` never matches.
  bool Verify(std::string_view password, std::string_view name, std::string_view stored);
};

// Printable characters used by the hashers for stored values: no space, no
// quote, no semicolon, so a stored hash never looks like a typed-ahead answer.
inline constexpr std::string_view kHashAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace kite::platform
