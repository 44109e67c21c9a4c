// The IDoc engine.
#include "common/formatters.h"
#include "common/idoc_definitions.h"

namespace cap {

DefinitionStore::DefinitionStore(std::string programDirectory) : programDirectory_(std::move(programDirectory)) {}
DefinitionStore::~DefinitionStore() = default;

void parseMessage(const Report&, DefinitionStore&, ByteView) {}

}  // namespace cap
