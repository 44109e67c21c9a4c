// File-name patterns: "*" and "?" in the last component of a path,
// expanded against that component's directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cap::platform {

// The current working directory ("" when it cannot be had).
std::string currentDirectory();

// The text of a pattern up to and including its last "/"; without one, the
// current working directory followed by "/".
std::string directoryPrefix(std::string_view pattern);

// Whether `name` matches `pattern`, with "*" (any run of characters) and "?"
// (any one character) as the only wildcards, letter case significant.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The names in the pattern's directory that match its last component, in
// byte-wise order; "." and ".." never match. A pattern without wildcards
// matches the one entry of that name if it exists.
std::vector<std::string> expandPattern(std::string_view pattern);

}  // namespace cap::platform
