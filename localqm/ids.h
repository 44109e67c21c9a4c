// Names and identifiers the queue manager makes: connection owner tokens,
// message and correlation ids, and the user and program a put's context
// names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cap::localqm {

// A process-wide counter: a new value at every call.
std::uint64_t nextCount();

// `v` as `digits` lower-case hexadecimal digits, and whether `text` from
// `from` on is `digits` such digits and nothing more.
std::string hex(std::uint64_t v, int digits);
bool isHex(const std::string& text, std::size_t from, std::size_t digits);

// A token no other connection of any process has had, and whether a name
// has a token's shape (30 lower-case hexadecimal digits).
std::string newOwnerToken();
bool isOwnerToken(const std::string& name);

// 24 unique bytes: "LQM ", the process id, the wall clock, a counter.
void newId(std::uint8_t* out);

// The effective user's name and the running program's name, read once.
const std::string& userIdentifier();
const std::string& applicationName();

}  // namespace cap::localqm
