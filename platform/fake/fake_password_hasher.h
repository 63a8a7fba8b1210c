// A quick, deterministic stand-in for the slow hasher, for tests. Still one-way
// enough that no test can pass by comparing clear text.
#pragma once

#include <string>

#include "platform/password_hash.h"

namespace kite::platform {

class FakePasswordHasher : public PasswordHasher {
 public:
  std::string Hash(std::string_view password, std::string_view name, size_t width) override {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over name (folded) and password
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
    for (char c : name) mix(static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 32 : c));
    mix(0);
    for (char c : password) mix(static_cast<unsigned char>(c));
    std::string out(width, ' ');
    for (size_t i = 0; i < width; ++i) {
      h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull;
      out[i] = kHashAlphabet[(h >> 58) & 63];
    }
    return out;
  }
};

}  // namespace kite::platform
