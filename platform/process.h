// The running process: its id, its program, its user and environment, and
// how it takes a file-size limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace cap::platform {

int processId();

// The file name of the running program ("" when it cannot be had).
std::string programName();
// The directory of the running program's executable, with a trailing "/";
// "" when it cannot be had.
std::string programDirectory();

// The name of the effective user ("" when it cannot be had).
std::string effectiveUserName();
// The user's home directory ("" when unknown).
std::string homeDirectory();

// An environment variable; its name is matched in its exact letter case
// first, else the first match in any letter case in environment order.
std::optional<std::string> environmentValue(std::string_view name);
// An environment variable matched in its exact letter case only.
std::optional<std::string> exactEnvironmentValue(const std::string& name);

// The id the kernel gave this boot of the machine
// (/proc/sys/kernel/random/boot_id, its first line); a new one after every
// restart of the machine.
Status readBootId(std::string& out);
// Tests read the boot id from a file of their own instead; "" goes back to
// the kernel's. Nothing but test code calls it.
void readBootIdFrom(const std::string& path);

// A write that would pass the process's file-size limit fails with an error
// (EFBIG) instead of ending the process.
void failWritesBeyondFileSizeLimit();

}  // namespace cap::platform
