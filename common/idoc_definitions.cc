// Not built yet: definitions are never found.
#include "common/idoc_definitions.h"

namespace cap {

struct ShareLock::State {};
ShareLock::ShareLock() = default;
ShareLock::~ShareLock() = default;
void ShareLock::lock(const Report&) {}
void ShareLock::unlock() {}

void engineLog(const ParseContext&, int, const char*, ...) {}

DefinitionStore::DefinitionStore(std::string programDirectory) : programDirectory_(std::move(programDirectory)) {}
DefinitionStore::~DefinitionStore() = default;
void DefinitionStore::armSearchPaths() {}
const IdocDef* DefinitionStore::findSegmentDefinition(ParseContext&, std::string_view, bool) { return nullptr; }
const IdocDef* DefinitionStore::loadSegmentDefinition(ParseContext&, std::string_view) { return nullptr; }
const IdocDef* DefinitionStore::loadParserFile(ParseContext&, std::string_view, const std::string&) { return nullptr; }
const IdocDef* DefinitionStore::exactLookup(std::string_view) const { return nullptr; }
void DefinitionStore::append(std::unique_ptr<IdocDef>) {}

}  // namespace cap
