// A Printer for tests: keeps the jobs; can be told to refuse them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.h"

namespace kite::platform {

class FakePrinter : public Printer {
 public:
  Status Print(std::string_view text) override {
    if (!fail_.ok()) return fail_;
    jobs_.emplace_back(text);
    return Status::OK();
  }
  // Every following job fails with `s` (OK: they print again).
  void FailWith(Status s) { fail_ = std::move(s); }
  const std::vector<std::string>& jobs() const { return jobs_; }

 private:
  std::vector<std::string> jobs_;
  Status fail_;
};

}  // namespace kite::platform
