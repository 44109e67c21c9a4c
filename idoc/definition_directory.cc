#include "idoc/definition_directory.h"

#include <optional>

#include "platform/platform.h"
#include "platform/queue_files.h"

namespace cap {

std::string definitionDirectory(const std::string& programDirectory) {
  const std::optional<std::string> named = platform::exactEnvironmentValue(kDefinitionsVariable);
  if (named && !named->empty()) return named->back() == '/' ? *named : *named + "/";
  if (platform::fileIdentity(programDirectory + "capview.parser")) return programDirectory;
  const std::string installed = programDirectory + "../share/capview/";
  if (platform::isDirectory(installed)) return installed;
  return programDirectory;
}

}  // namespace cap
