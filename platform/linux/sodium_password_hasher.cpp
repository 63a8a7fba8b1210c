#include "platform/linux/sodium_password_hasher.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kite::platform {
namespace {

// Slow enough to make guessing a stolen user file expensive, small enough that
// fifty nodes logging on at once stay within memory.
constexpr unsigned long long kOpsLimit = 3;
constexpr size_t kMemLimit = 16u << 20;

Status ReadAll(int fd, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t r = ::read(fd, buf + *got, n - *got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Status::IOError("read board secret", errno);
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return Status::OK();
}

}  // namespace

Result<std::unique_ptr<SodiumPasswordHasher>> SodiumPasswordHasher::Open(
    const std::string& secret_path) {
  if (sodium_init() < 0) return Status::IOError("libsodium initialisation", 0);
  std::array<uint8_t, 32> secret{};
  int fd = ::open(secret_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // Written whole under a private name, then published with link(), so a
    // node starting at the same moment sees either no secret or all of it.
    randombytes_buf(secret.data(), secret.size());
    std::string tmp = secret_path + ".new" + std::to_string(::getpid());
    int wfd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (wfd < 0) return Status::IOError("create " + tmp, errno);
    ssize_t w = ::write(wfd, secret.data(), secret.size());
    int err = errno;
    bool synced = ::fsync(wfd) == 0;
    ::close(wfd);
    if (w != static_cast<ssize_t>(secret.size()) || !synced) {
      ::unlink(tmp.c_str());
      return Status::IOError("write " + tmp, err ? err : EIO);
    }
    int linked = ::link(tmp.c_str(), secret_path.c_str());
    err = errno;
    ::unlink(tmp.c_str());
    if (linked == 0) {
      return std::unique_ptr<SodiumPasswordHasher>(new SodiumPasswordHasher(secret));
    }
    if (err != EEXIST) return Status::IOError("create " + secret_path, err);
    fd = ::open(secret_path.c_str(), O_RDONLY | O_CLOEXEC);  // somebody else's won
  }
  if (fd < 0) return Status::IOError("open " + secret_path, errno);
  size_t got = 0;
  Status s = ReadAll(fd, secret.data(), secret.size(), &got);
  uint8_t extra = 0;
  size_t more = 0;
  if (s.ok()) s = ReadAll(fd, &extra, 1, &more);
  ::close(fd);
  if (!s.ok()) return s;
  if (got != secret.size() || more != 0) {
    return Status::Corruption(secret_path + ": board secret must be 32 bytes");
  }
  return std::unique_ptr<SodiumPasswordHasher>(new SodiumPasswordHasher(secret));
}

std::string SodiumPasswordHasher::Hash(std::string_view password, std::string_view name,
                                       size_t width) {
  if (width == 0) return {};
  if (width > 64) width = 64;
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  uint8_t salt[crypto_pwhash_SALTBYTES];
  crypto_generichash(salt, sizeof salt, reinterpret_cast<const uint8_t*>(folded.data()),
                     folded.size(), secret_.data(), secret_.size());
  uint8_t key[64];
  if (crypto_pwhash(key, sizeof key, password.data(), password.size(), salt, kOpsLimit,
                    kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    // Out of memory: fall back to a keyed hash rather than storing anything weaker
    // than a one-way value.
    crypto_generichash_state st;
    crypto_generichash_init(&st, secret_.data(), secret_.size(), sizeof key);
    crypto_generichash_update(&st, salt, sizeof salt);
    crypto_generichash_update(&st, reinterpret_cast<const uint8_t*>(password.data()),
                              password.size());
    crypto_generichash_final(&st, key, sizeof key);
  }
  std::string out(width, ' ');
  for (size_t i = 0; i < width; ++i) out[i] = kHashAlphabet[key[i] & 63];
  sodium_memzero(key, sizeof key);
  return out;
}

}  // namespace kite::platform
