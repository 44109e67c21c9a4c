// Code-to-name tables: a code read from a message or returned by a call,
// and the published name it has. Every such table of the reports (reason
// and feedback codes, put-application types) is a list of these rows, with
// the default for a code it does not hold chosen by its reader.
#pragma once

#include <cstdint>
#include <span>

namespace cap {

struct CodeName {
  std::int32_t code;
  const char* name;
};

// The name of `code` in `table`, or null.
constexpr const char* nameOf(std::span<const CodeName> table, std::int32_t code) {
  for (const CodeName& row : table)
    if (row.code == code) return row.name;
  return nullptr;
}

}  // namespace cap
