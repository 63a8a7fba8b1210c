// Status and Result: how every layer reports an expected failure.
//
// Expected conditions (a missing file, a refused lock, a damaged record) are
// data: a Status travels back to whoever can decide. Only the programs turn an
// unexpected Status into the run-time error report.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kite {

class Status {
 public:
  enum class Code {
    kOk = 0,
    kNotFound,
    kCorruption,
    kIOError,
    kBusy,             // a lock held by somebody else, after the bounded retry
    kInvalidArgument,
    kAlreadyExists,    // exclusive create found the name taken
    kNotSupported,
    kFull,             // no room left: an area has given out its last message number
  };

  Status() = default;
  static Status OK() { return Status(); }
  static Status NotFound(std::string_view msg) { return Status(Code::kNotFound, msg, 0); }
  static Status Corruption(std::string_view msg) { return Status(Code::kCorruption, msg, 0); }
  // Corruption in record `record` (0-based) of `file`.
  static Status Corruption(std::string_view file, long record) {
    return Status(Code::kCorruption,
                  std::string(file) + " record " + std::to_string(record), 0);
  }
  // `err` is the operating system's error number (errno), kept for the
  // run-time error report's exit code.
  static Status IOError(std::string_view context, int err) {
    return Status(Code::kIOError, context, err);
  }
  static Status Busy(std::string_view msg) { return Status(Code::kBusy, msg, 0); }
  static Status InvalidArgument(std::string_view msg) {
    return Status(Code::kInvalidArgument, msg, 0);
  }
  static Status AlreadyExists(std::string_view msg) {
    return Status(Code::kAlreadyExists, msg, 0);
  }
  static Status NotSupported(std::string_view msg) { return Status(Code::kNotSupported, msg, 0); }
  static Status Full(std::string_view msg) { return Status(Code::kFull, msg, 0); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsCorruption() const { return code_ == Code::kCorruption; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  bool IsBusy() const { return code_ == Code::kBusy; }
  bool IsInvalidArgument() const { return code_ == Code::kInvalidArgument; }
  bool IsAlreadyExists() const { return code_ == Code::kAlreadyExists; }
  bool IsNotSupported() const { return code_ == Code::kNotSupported; }
  bool IsFull() const { return code_ == Code::kFull; }

  Code code() const { return code_; }
  int err() const { return err_; }  // errno for kIOError, else 0
  const std::string& message() const { return msg_; }
  std::string ToString() const;

 private:
  Status(Code code, std::string_view msg, int err) : code_(code), msg_(msg), err_(err) {}

  Code code_ = Code::kOk;
  std::string msg_;
  int err_ = 0;
};

inline std::string Status::ToString() const {
  const char* name = "OK";
  switch (code_) {
    case Code::kOk: return "OK";
    case Code::kNotFound: name = "Not found"; break;
    case Code::kCorruption: name = "Corruption"; break;
    case Code::kIOError: name = "IO error"; break;
    case Code::kBusy: name = "Busy"; break;
    case Code::kInvalidArgument: name = "Invalid argument"; break;
    case Code::kAlreadyExists: name = "Already exists"; break;
    case Code::kNotSupported: name = "Not supported"; break;
    case Code::kFull: name = "Full"; break;
  }
  std::string s = std::string(name) + ": " + msg_;
  if (err_ != 0) s += " (errno " + std::to_string(err_) + ")";
  return s;
}

// A value or the Status that explains its absence (GCC 12 has no std::expected).
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {  // NOLINT
    assert(!status_.ok());
  }

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& value() & { assert(ok()); return *value_; }
  const T& value() const& { assert(ok()); return *value_; }
  T&& value() && { assert(ok()); return std::move(*value_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace kite

// Returns early with the Status of `expr` when it is not OK.
#define KITE_RETURN_IF_ERROR(expr)          \
  do {                                      \
    ::kite::Status kite_status_ = (expr);   \
    if (!kite_status_.ok()) return kite_status_; \
  } while (0)
