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

 private:
  std::streambuf* to_;
};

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
