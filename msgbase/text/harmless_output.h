// A program's plain output made harmless for the terminal it lands on: area
// tags, names and paths from packets and control files are printed as they
// come, and an escape code in one must not retitle or clear the sysop's
// terminal or the log being read with `tail`. Every byte written through
// the stream goes through HarmlessOutputByte() on its way to the real one.
#pragma once

#include <algorithm>
#include <ostream>
#include <streambuf>
#include <string>

#include "msgbase/text/body_text.h"

namespace kite::msgbase {

class HarmlessOutputBuf : public std::streambuf {
 public:
  explicit HarmlessOutputBuf(std::streambuf* to) : to_(to) {}

 protected:
  // A stream without a buffer (a sink) takes everything and keeps nothing.
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (to_ == nullptr) return ch;
    const char c = HarmlessOutputByte(traits_type::to_char_type(ch));
    return traits_type::eq_int_type(to_->sputc(c), traits_type::eof()) ? traits_type::eof() : ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (to_ == nullptr) return n;
    char shown[256];
    std::streamsize done = 0;
    while (done < n) {
      const std::streamsize part = std::min<std::streamsize>(n - done, sizeof shown);
      for (std::streamsize i = 0; i < part; ++i) shown[i] = HarmlessOutputByte(s[done + i]);
      const std::streamsize put = to_->sputn(shown, part);
      done += put;
      if (put < part) break;
    }
    return done;
  }
  int sync() override { return to_ ? to_->pubsync() : 0; }

 public:
  // Made over a stream without a buffer: everything written goes nowhere.
  bool discards() const { return to_ == nullptr; }

 private:
  std::streambuf* to_;
};

// Whether text written to `out` goes nowhere: a stream without a buffer, or a
// HarmlessOutput made over one (so that output made only to be shown can be left
// unmade).
inline bool WritesNowhere(std::ostream& out) {
  std::streambuf* b = out.rdbuf();
  if (b == nullptr) return true;
  const auto* harmless = dynamic_cast<const HarmlessOutputBuf*>(b);
  return harmless != nullptr && harmless->discards();
}

// Writes to `to` through HarmlessOutputBuf; `to` must outlive it.
class HarmlessOutput : public std::ostream {
 public:
  explicit HarmlessOutput(std::ostream& to) : std::ostream(nullptr), buf_(to.rdbuf()) {
    rdbuf(&buf_);
  }

 private:
  HarmlessOutputBuf buf_;
};

}  // namespace kite::msgbase
