// The definition cache and the engine's log. (The loader, the share lock and
// the versioned fallback are not built yet: files are never read.)
#include "common/idoc_definitions.h"

#include <cstdarg>
#include <cstdio>

namespace cap {

struct ShareLock::State {};
ShareLock::ShareLock() = default;
ShareLock::~ShareLock() = default;
void ShareLock::lock(const Report&) {}
void ShareLock::unlock() {}

void engineLog(const ParseContext& ctx, int level, const char* fmt, ...) {
  if (level == kLogTrace && !ctx.trace) return;
  if (!ctx.report) return;
  char small[1024];
  std::va_list ap;
  va_start(ap, fmt);
  std::va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string text;
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  Sink& sink = level == kLogTrace ? ctx.report->console() : ctx.report->error();
  sink.write(text);
  sink.flush();
}

DefinitionStore::DefinitionStore(std::string programDirectory) : programDirectory_(std::move(programDirectory)) {}
DefinitionStore::~DefinitionStore() = default;

void DefinitionStore::armSearchPaths() { defaultParserFile_ = programDirectory_ + "capview.parser"; }

const IdocDef* DefinitionStore::exactLookup(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

void DefinitionStore::append(std::unique_ptr<IdocDef> def) {
  // A name already cached is not appended again: lookups return the
  // earliest definition of a name anyway.
  if (!def || byName_.count(def->name)) return;
  byName_.emplace(def->name, def.get());
  cache_.push_back(std::move(def));
}

const IdocDef* DefinitionStore::findSegmentDefinition(ParseContext&, std::string_view name, bool) {
  return exactLookup(name);
}
const IdocDef* DefinitionStore::loadSegmentDefinition(ParseContext&, std::string_view) { return nullptr; }
const IdocDef* DefinitionStore::loadParserFile(ParseContext&, std::string_view, const std::string&) { return nullptr; }

}  // namespace cap
