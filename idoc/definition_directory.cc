/*
 * Picks the IDoc definitions directory in this order: a non-empty environment value, a program
 * directory holding capview.parser, an existing ../share/capview/, else the program directory.
 */
#include "idoc/definition_directory.h"

#include <optional>

#include "platform/files.h"
#include "platform/process.h"

namespace cap {

std::string definitionDirectory(const std::string& programDirectory) {
  const std::optional<std::string> named = platform::exactEnvironmentValue(kDefinitionsVariable);
  // Only a value without a trailing slash gets one appended.
  if (named && !named->empty()) return named->back() == '/' ? *named : *named + "/";
  if (platform::fileInfo(programDirectory + "capview.parser", platform::Links::Follow)) return programDirectory;
  const std::string installed = programDirectory + "../share/capview/";
  if (platform::isDirectory(installed)) return installed;
  return programDirectory;
}

}  // namespace cap
