// Hints for the reasons a person can mend at the local queue manager's
// directories: what the failed call recorded, else a queue manager or a
// queue without its directory.
#include "localqm/explain.h"

#include "localqm/failure.h"
#include "localqm/layout.h"
#include "localqm/mq_structures.h"

namespace cap::localqm {
namespace {

// A name as the queue manager reads it from its 48-character field: cut
// there and at a zero byte, without trailing blanks.
std::string fieldName(const std::string& name) {
  std::string s = name.substr(0, kNameLength);
  s = s.substr(0, s.find('\0'));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Whether a name can be a directory of the queue manager's layout.
bool directoryName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

constexpr const char* kNotADirectoryName = "is no directory name: empty, beginning with \".\" or holding \"/\"";

}  // namespace

std::string explainReason(MQLONG reason, const std::string& queueManager, const std::string& queue) {
  if (std::string why = lastWhy(reason); !why.empty()) return why;
  std::string qm = fieldName(queueManager);
  if (qm.empty()) qm = kDefaultQueueManager;
  switch (reason) {
    case MQRC_Q_MGR_NOT_AVAILABLE:
      return "no queue manager directory " + rootFromEnvironment() + "/" + qm + "; create it with mkdir";
    case MQRC_Q_MGR_NAME_ERROR:
      return "the queue manager name \"" + qm + "\" " + kNotADirectoryName;
    case MQRC_UNKNOWN_OBJECT_NAME: {
      const std::string q = fieldName(queue);
      if (!directoryName(q)) return "the queue name \"" + q + "\" " + kNotADirectoryName;
      return "no queue directory " + rootFromEnvironment() + "/" + qm + "/" + q + "; create it with mkdir";
    }
    default:
      return "";
  }
}

}  // namespace cap::localqm
