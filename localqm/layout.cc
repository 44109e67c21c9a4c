/*
 * Picks the root that holds the queue managers from the environment, and checks which names can
 * become queue manager or queue folders.
 */
#include "localqm/layout.h"

#include <optional>

#include "platform/process.h"

namespace cap::localqm {

std::string rootFromEnvironment() {
  namespace fs = cap::platform;
  if (auto root = fs::exactEnvironmentValue("SIPHON_QM_ROOT"); root && !root->empty()) return *root;
  // A relative XDG_DATA_HOME is skipped. With no home directory the root falls back to
  // ./siphon-qm.
  if (auto data = fs::exactEnvironmentValue("XDG_DATA_HOME"); data && !data->empty() && (*data)[0] == '/')
    return *data + "/siphon-qm";
  std::string home = fs::homeDirectory();
  return (home.empty() ? std::string(".") : home + "/.local/share") + "/siphon-qm";
}

bool usableAsDirectory(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

}  // namespace cap::localqm
