// The definition cache, the search for definition files and the fallback
// from a missing IDoc type to its earlier versions.
#include "idoc/definition_store.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "idoc/definition_directory.h"
#include "idoc/parser_file.h"
#include "platform/files.h"

namespace cap {
namespace {

constexpr std::string_view kDefinitionSuffix = ".parser";
constexpr std::string_view kResourcesDirectory = "../Resources/";
// The longest path the platform can open.
constexpr std::size_t kPathMax = PATH_MAX - 1;

// A name travels as a C text in the definition files and the messages: it
// ends at a zero byte.
std::string_view cText(std::string_view s) { return s.substr(0, s.find('\0')); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a name has a ".." component ("..", "../x", "a/../b", "a/..").
bool hasParentComponent(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Where the notices of the lock and the loader go when a context has no
// report: nowhere.
const Report& reportOf(const ParseContext& ctx) {
  static DiscardSink discard;
  static const Report nowhere(discard, discard, discard);
  return ctx.report ? *ctx.report : nowhere;
}

// A definition file that cannot be opened: said on standard output, and the
// context's code says so until the next attempt.
void cannotOpen(ParseContext& ctx, const std::string& path) {
  reportOf(ctx).consolef("Unable to open %s\n", path.c_str());
  ctx.error = kErrCannotOpenDefinition;
}

// Holds the share lock for one scope; every lock is paired with exactly one
// release, whichever way the scope is left.
class ShareLockHold {
 public:
  ShareLockHold(ShareLock& lock, const ParseContext& ctx) : lock_(lock) { lock_.lock(reportOf(ctx)); }
  ~ShareLockHold() { lock_.unlock(); }
  ShareLockHold(const ShareLockHold&) = delete;
  ShareLockHold& operator=(const ShareLockHold&) = delete;

 private:
  ShareLock& lock_;
};

}  // namespace

DefinitionStore::DefinitionStore(const std::string& programDirectory, std::chrono::milliseconds lockWait)
    : definitionDirectory_(cap::definitionDirectory(programDirectory)), lock_(lockWait) {}
DefinitionStore::~DefinitionStore() = default;

void DefinitionStore::armSearchPaths() { defaultParserFile_ = definitionDirectory_ + "capview.parser"; }

const IdocDef* DefinitionStore::exactLookup(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

void DefinitionStore::append(std::unique_ptr<IdocDef> def) {
  // A name already cached is not appended again: lookups return the
  // earliest definition of a name anyway.
  if (!def || byName_.count(def->name)) return;
  byName_.emplace(def->name, def.get());
  cache_.push_back(std::move(def));
}

namespace {

// The fallback from a versioned name to its earlier versions, newest first,
// then to the bare base name from the cache. Runs under the share lock.
//
//   TYPEA05  ->  TYPEA04 ... TYPEA00, then TYPEA   (two digits: width 2)
//   TYPEB3   ->  TYPEB2 ... TYPEB0, then TYPEB     (one digit: width 1)
//   TYPEC00  ->  TYPEC                             (nothing below 00)
//   TYPED    ->  TYPED, then TYPED                 (no digit: the name again)
//
// Every numbered candidate is looked up in the cache and, when missing
// there, loaded from its files; the base is taken from the cache only.
const IdocDef* versionedFallback(DefinitionStore& store, ParseContext& ctx, std::string_view name) {
  std::string_view base = name;
  int version = 0;
  std::size_t width = 0;
  const std::size_t n = name.size();
  if (n > 2 && isDigit(name[n - 1])) {
    if (isDigit(name[n - 2])) {
      version = (name[n - 2] - '0') * 10 + (name[n - 1] - '0') - 1;
      width = 2;
    } else {
      version = (name[n - 1] - '0') - 1;
      width = 1;
    }
    base = name.substr(0, n - width);
  }
  for (; version >= 0; --version) {
    // The version with at least `width` digits; version 0 of width 0 adds
    // nothing.
    std::string candidate(base);
    if (width > 0 || version > 0) {
      const std::string digits = std::to_string(version);
      if (digits.size() < width) candidate.append(width - digits.size(), '0');
      candidate += digits;
    }
    ctx.error = 0;
    const IdocDef* def = store.findSegmentDefinition(ctx, candidate, false);
    if (!def) def = store.loadSegmentDefinition(ctx, candidate);
    if (def) return def;
  }
  ctx.error = 0;
  return store.findSegmentDefinition(ctx, base, false);
}

}  // namespace

const IdocDef* DefinitionStore::findSegmentDefinition(ParseContext& ctx, std::string_view name, bool fallback) {
  name = cText(name);
  ShareLockHold hold(lock_, ctx);
  if (const IdocDef* def = exactLookup(name)) return def;
  if (!fallback) return nullptr;
  return versionedFallback(*this, ctx, name);
}

const IdocDef* DefinitionStore::loadSegmentDefinition(ParseContext& ctx, std::string_view name) {
  name = cText(name);
  // The default file is tried once per parse, by its first load, whatever
  // that load asks for and finds.
  if (!defaultParserFile_.empty()) {
    const std::string path = std::move(defaultParserFile_);
    defaultParserFile_.clear();
    if (const IdocDef* def = loadParserFile(ctx, name, path)) return def;
  }
  // The name comes from the message (the IDoc type of its control record):
  // a name with a ".." component would reach outside the definition
  // directories, so its files are never opened.
  const bool staysInside = !hasParentComponent(name);
  for (std::string_view dir : {std::string_view(), kResourcesDirectory}) {
    std::string path = definitionDirectory_;
    path.append(dir).append(name).append(kDefinitionSuffix);
    if (!staysInside) {
      cannotOpen(ctx, path);
      continue;
    }
    if (const IdocDef* def = loadParserFile(ctx, name, path)) return def;
  }
  engineLog(ctx, kLogTrace, "loadSegmentDefinition(%.*s) error=%d\n", static_cast<int>(name.size()), name.data(),
            ctx.error);
  return nullptr;
}

const IdocDef* DefinitionStore::loadParserFile(ParseContext& ctx, std::string_view name, const std::string& path) {
  {
    // The file is opened, read and closed while the share lock is held, so
    // that the processes of one user read definition files one at a time.
    ShareLockHold hold(lock_, ctx);
    ctx.error = 0;
    platform::FileData file;
    // A path longer than the platform can name, or one that a zero byte
    // would cut short (and so name another file), is never opened.
    if (path.size() <= kPathMax && path.find('\0') == std::string::npos) file = platform::readWholeFile(path);
    if (file.status != platform::FileData::Ok) {
      cannotOpen(ctx, path);
      return nullptr;
    }
    ParsedDefinitions parsed = readParserFile(ctx, ByteView(file.bytes.get(), file.size).chars(), linesRead_);
    linesRead_ += parsed.lines;
    for (std::unique_ptr<IdocDef>& def : parsed.definitions) append(std::move(def));
  }
  if (ctx.error != 0) return nullptr;
  // The definition may come from this file or from any read before.
  return findSegmentDefinition(ctx, name, false);
}

}  // namespace cap
