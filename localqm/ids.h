// Names and identifiers the queue manager makes: connection owner tokens,
// message and correlation ids, and the user and program a put's context
// names.
#pragma once

#include <cstdint>
#include <string>

namespace cap::localqm {

// A process-wide counter: a new value at every call.
std::uint64_t nextCount();

// `v` as `digits` lower-case hexadecimal digits.
std::string hex(std::uint64_t v, int digits);

// A token no other connection of any process has had.
std::string newOwnerToken();

// 24 unique bytes: "LQM ", the process id, the wall clock, a counter.
void newId(std::uint8_t* out);

// The effective user's name and the running program's name, read once.
const std::string& userIdentifier();
const std::string& applicationName();

}  // namespace cap::localqm
