// The IDoc definitions of a process: the definition cache, the share lock
// around reading them, and where definition files are searched.
#pragma once

#include <string>

namespace cap {

class DefinitionStore {
 public:
  // `programDirectory` is the directory of the running program, with a
  // trailing "/" (or "" for the current directory).
  explicit DefinitionStore(std::string programDirectory);
  ~DefinitionStore();
  DefinitionStore(const DefinitionStore&) = delete;
  DefinitionStore& operator=(const DefinitionStore&) = delete;

  const std::string& programDirectory() const { return programDirectory_; }

 private:
  std::string programDirectory_;
};

}  // namespace cap
