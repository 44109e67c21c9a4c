/*
 * Turns the stored error number into text and the two cases callers test; zero means success. A
 * failure never reads as success, because errno 0 becomes EIO.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace cap::platform {

Status Status::fromErrno() { return error(errno != 0 ? errno : EIO); }

std::string Status::text() const { return ok() ? std::string() : std::string(std::strerror(code_)); }

bool Status::missing() const { return code_ == ENOENT; }

bool Status::alreadyExists() const { return code_ == EEXIST; }

}  // namespace cap::platform
