// The DefinitionStore is the process's one set of IDoc definitions: the
// definition cache (definitions live until the process ends and are never
// replaced), the per-user share lock held while definitions are looked up and
// read, the places where definition files are searched, and the count of
// definition-file lines read.
//
// Definition files are searched in one directory, which takes the place of
// the program directory (idoc/definition_directory.h): the default file
// <dir>capview.parser, then <dir><name>.parser, then
// <dir>../Resources/<name>.parser.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "idoc/idoc_model.h"
#include "idoc/share_lock.h"

namespace cap {

class DefinitionStore {
 public:
  // `programDirectory` is the directory of the running program, with a
  // trailing "/" ("" for the current directory); the definitions directory
  // is chosen from it once, here.
  explicit DefinitionStore(const std::string& programDirectory,
                           std::chrono::milliseconds lockWait = ShareLock::kDefaultWait);
  ~DefinitionStore();
  DefinitionStore(const DefinitionStore&) = delete;
  DefinitionStore& operator=(const DefinitionStore&) = delete;

  // The directory searched, with a trailing "/".
  const std::string& definitionDirectory() const { return definitionDirectory_; }

  // Arms the default parser file (definitions directory + "capview.parser");
  // done at the start of every parse.
  void armSearchPaths();

  // Exact lookup under the share lock; with `fallback`, the versioned
  // fallback to earlier versions of the name when the exact lookup fails.
  const IdocDef* findSegmentDefinition(ParseContext& ctx, std::string_view name, bool fallback);
  // Tries the default file (while armed), then <dir><name>.parser, then
  // <dir>../Resources/<name>.parser.
  const IdocDef* loadSegmentDefinition(ParseContext& ctx, std::string_view name);
  // Reads a whole definition file into the cache and returns the definition
  // named `name`, if the cache then holds one.
  const IdocDef* loadParserFile(ParseContext& ctx, std::string_view name, const std::string& path);

  // The earliest cached definition of exactly this name, or null.
  const IdocDef* exactLookup(std::string_view name) const;
  // Appends a completed definition, unless one of that name is cached.
  void append(std::unique_ptr<IdocDef> def);
  std::size_t cachedCount() const { return cache_.size(); }

  std::int64_t linesRead() const { return linesRead_; }

 private:
  std::string definitionDirectory_;
  std::string defaultParserFile_;  // "" when disarmed
  // Looked up by a name's view, without making a string of it.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::unique_ptr<IdocDef>> cache_;
  std::unordered_map<std::string, const IdocDef*, NameHash, std::equal_to<>> byName_;
  std::int64_t linesRead_ = 0;
  ShareLock lock_;
};

}  // namespace cap
