#include "localqm/queue_store.h"

#include <algorithm>

#include "localqm/ids.h"
#include "mq/mqmd.h"
#include "platform/platform.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

}  // namespace

std::string rootFromEnvironment() {
  if (auto root = fs::exactEnvironmentValue("SIPHON_QM_ROOT"); root && !root->empty()) return *root;
  if (auto data = fs::exactEnvironmentValue("XDG_DATA_HOME"); data && !data->empty() && (*data)[0] == '/')
    return *data + "/siphon-qm";
  std::string home = fs::homeDirectory();
  return (home.empty() ? std::string(".") : home + "/.local/share") + "/siphon-qm";
}

bool usableAsDirectory(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

Load loadMessage(const std::string& path, MessageFile& out, fs::FileHandle* keep) {
  bool missing = false;
  fs::FileHandle file = fs::openRegularForReading(path, &missing);
  if (!file.valid()) return missing ? Load::Missing : Load::Unusable;
  if (fs::readAtMost(file, kMaxMessageLength, out.bytes) != fs::ReadResult::Ok) return Load::Unusable;
  out.parts = splitCapture(MutableBytes(out.bytes.data(), out.bytes.size()));
  if (keep) *keep = std::move(file);
  return Load::Ok;
}

void raiseBackoutCount(const std::string& path, const std::string& scratch) {
  fs::FileHandle file = fs::openRegularForUpdate(path);
  if (!file.valid()) return;
  std::uint8_t head[kMqmdLength];
  long n = fs::readAt(file, 0, head, sizeof head);
  ByteView view(head, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (view.startsWith("MD") && view.size() == kMqmdLength) {
    const MdField& backout = mdField("BackoutCount");
    std::uint32_t count = view.u32le(backout.offset) + 1;
    std::uint8_t le[4] = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                          static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
    fs::writeAt(file, backout.offset, ByteView(le, 4));
    return;
  }
  std::vector<std::uint8_t> body;
  if (fs::readAtMost(file, kMaxMessageLength, body) != fs::ReadResult::Ok) return;
  file.close();
  Mqmd d = defaultDescriptor();
  mdSetInt(d, mdField("BackoutCount"), 1);
  fs::FileHandle out = fs::createNewFile(scratch);
  if (!out.valid()) return;
  bool ok = fs::writeAll(out, mdView(d)) && fs::writeAll(out, ByteView(body.data(), body.size()));
  ok = out.close() && ok;
  if (ok && fs::renameReplace(scratch, path)) return;
  fs::removeFile(scratch);
}

bool ensureWorkDir(QueueState& q, const std::string& owner) {
  if (!q.workDirReady) q.workDirReady = fs::makeDirectory(q.workDir(owner));
  return q.workDirReady;
}

std::string scratchPath(const QueueState& q, const std::string& owner) {
  return q.workDir(owner) + "/.s" + hex(nextCount(), 12);
}

bool publish(QueueState& q, const std::string& from) {
  if (!q.seq.valid()) q.seq = fs::openOrCreate(q.dir + "/.seq");
  bool locked = fs::lockWait(q.seq);
  std::uint8_t raw[8] = {};
  std::uint64_t last = 0;
  if (locked && fs::readAt(q.seq, 0, raw, 8) == 8) last = ByteView(raw, 8).u64le(0);
  // The wall clock in microseconds keeps names growing even when the
  // counter file is lost; the counter keeps them growing when the clock
  // steps back.
  std::uint64_t next = std::max(last + 1, static_cast<std::uint64_t>(fs::wallClockNanoseconds() / 1000));
  bool ok = false;
  for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
    std::string digits = std::to_string(next);
    std::string name = std::string(20 - std::min<std::size_t>(20, digits.size()), '0') + digits + ".CAP";
    fs::RenameResult r = fs::renameNoReplace(from, q.dir + "/" + name);
    if (r == fs::RenameResult::TargetExists) continue;
    ok = r == fs::RenameResult::Ok;
    break;
  }
  if (locked) {
    for (int i = 0; i < 8; ++i) raw[i] = static_cast<std::uint8_t>(next >> (8 * i));
    fs::writeAt(q.seq, 0, ByteView(raw, 8));
    fs::unlock(q.seq);
  }
  return ok;
}

void restore(QueueState& q, const std::string& from, const std::string& name) {
  fs::RenameResult r = fs::renameNoReplace(from, q.dir + "/" + name);
  if (r == fs::RenameResult::TargetExists) publish(q, from);
}

void recoverDeadOwners(const std::string& qmDir, const std::string& self, QueueState& q) {
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(q.dir, entries)) return;
  for (const fs::DirEntry& e : entries) {
    if (!e.isDirectory || e.name.size() < 3 || e.name.compare(0, 2, ".w") != 0) continue;
    std::string token = e.name.substr(2);
    if (token == self || token.find('/') != std::string::npos) continue;
    std::string ownerPath = qmDir + "/.owners/" + token;
    bool missing = false;
    fs::FileHandle ownerLock = fs::openRegularForReading(ownerPath, &missing);
    if (ownerLock.valid() && !fs::tryLock(ownerLock)) continue;  // alive
    if (!ownerLock.valid() && !missing) continue;                  // cannot tell: leave it
    if (!ensureWorkDir(q, self)) return;
    std::string deadDir = q.dir + "/" + e.name;
    std::vector<fs::DirEntry> files;
    fs::listDirectory(deadDir, files);
    for (const fs::DirEntry& f : files) {
      std::string from = deadDir + "/" + f.name;
      if (f.isDirectory) continue;
      if (f.name[0] == '.') {  // a put that was never committed
        fs::removeFile(from);
        continue;
      }
      // Moved into this connection's own work directory first, so that
      // one recoverer alone raises the count.
      std::string mine = q.workDir(self) + "/" + f.name;
      if (fs::renameNoReplace(from, mine) != fs::RenameResult::Ok) continue;
      raiseBackoutCount(mine, scratchPath(q, self));
      restore(q, mine, f.name);
    }
    if (fs::removeDirectory(deadDir) && ownerLock.valid()) fs::removeFile(ownerPath);
  }
}

// A lock file is given its visible name only once it is locked, so a
// visible one that can be locked belongs to no live connection; what such a
// connection left in a queue is still taken back at the queue's next open
// (a work directory without its owner's lock file is an orphan).
void pruneOwners(const std::string& owners, const std::string& self) {
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(owners, entries)) return;
  for (const fs::DirEntry& e : entries) {
    if (e.isDirectory || e.name[0] == '.' || e.name == self) continue;
    std::string path = owners + "/" + e.name;
    fs::FileHandle lock = fs::openRegularForReading(path);
    if (lock.valid() && fs::tryLock(lock)) fs::removeFile(path);
  }
}

void refresh(fs::DirectoryWatch& watch, QueueMap& queues) {
  std::vector<fs::DirectoryWatch::Event> events;
  watch.take(events);
  for (const auto& e : events) {
    for (auto& [name, q] : queues) {
      if (e.lost && (e.watch == q->watch || e.watch < 0)) q->stale = true;
      if (e.watch != q->watch || e.name.empty() || e.name[0] == '.' || e.directory) continue;
      if (e.arrived) q->names.insert(e.name);
      if (e.left) q->names.erase(e.name);
    }
  }
  for (auto& [name, q] : queues) {
    if (q->watch < 0) q->stale = true;
    if (!q->stale) continue;
    std::vector<fs::DirEntry> entries;
    q->names.clear();
    if (fs::listDirectory(q->dir, entries))
      for (const fs::DirEntry& e : entries)
        if (!e.isDirectory && e.name[0] != '.') q->names.insert(e.name);
    q->stale = false;
  }
}

}  // namespace cap::localqm
