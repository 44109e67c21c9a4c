// The one way the platform layer reports how a call went: success, or the
// system's error number that says why not. Every call that can fail
// returns one; dropping it unread is a compile-time warning.
#pragma once

#include <string>

namespace cap::platform {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  // The error number the last failed system call left (errno).
  static Status fromErrno();
  static Status error(int code) {
    Status s;
    s.code_ = code;
    return s;
  }

  bool ok() const { return code_ == 0; }
  int code() const { return code_; }
  // The system's text for the error; "" on success.
  std::string text() const;

  // The cases callers tell apart.
  bool missing() const;        // the name is not there (ENOENT)
  bool alreadyExists() const;  // the name is taken (EEXIST)

  // Reads the status on purpose without acting on it: a step whose
  // failure leaves nothing to undo and nothing to report.
  void ignore() const {}

 private:
  int code_ = 0;
};

// The first failure of two steps that both run.
inline Status firstFailure(const Status& a, const Status& b) { return a.ok() ? b : a; }

}  // namespace cap::platform
