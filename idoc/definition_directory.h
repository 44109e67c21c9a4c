// The one directory where a program looks for its IDoc definition files: it
// takes the place of the program's own directory in the definition search,
// so that a program run from its build folder, an installed program and a
// user's own set of definitions all find theirs.
#pragma once

#include <string>

namespace cap {

// The environment variable that names a definitions directory.
inline constexpr const char* kDefinitionsVariable = "CAPVIEW_DEFINITIONS";

// The definitions directory of a program in `programDirectory` (with its
// trailing "/"; "" is the current directory), with a trailing "/":
//   - $CAPVIEW_DEFINITIONS, when it is set and not empty;
//   - else the program directory, when it holds capview.parser (a build
//     folder: the definitions are copied next to the programs);
//   - else <program directory>../share/capview/, when that is a directory
//     (an installed tree: bin/ beside share/capview/);
//   - else the program directory.
std::string definitionDirectory(const std::string& programDirectory);

}  // namespace cap
