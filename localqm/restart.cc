#include "localqm/restart.h"

#include <cerrno>
#include <string>
#include <vector>

#include "base/byte_view.h"
#include "localqm/failure.h"
#include "localqm/queue_store.h"
#include "localqm/recovery.h"
#include "platform/durable.h"
#include "platform/files.h"
#include "platform/process.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

constexpr const char* kBootName = ".boot";
constexpr const char* kBootTemporary = ".boot.new";
constexpr std::size_t kBootLimit = 4096;

// The boot id .boot holds (its first line); "" when there is no .boot.
fs::Status recordedBootId(const fs::Directory& qm, std::string& out) {
  out.clear();
  fs::FileHandle file;
  fs::Status s = openOwnFile(qm, kBootName, fs::Access::Read, file);
  if (s.missing()) return fs::Status();
  std::vector<std::uint8_t> bytes;
  if (s.ok()) s = fs::readAll(file, kBootLimit, bytes);
  if (!s.ok()) {
    if (!wrongKind(s)) noteSystemFailure("read", qm.pathOf(kBootName), s);
    return s;
  }
  std::string text(ByteView(bytes.data(), bytes.size()).chars());
  out = text.substr(0, text.find('\n'));
  return fs::Status();
}

// Removes the non-persistent messages of one directory (a queue or a
// work directory).
fs::Status sweepFolder(const fs::Directory& dir) {
  std::vector<fs::DirEntry> entries;
  fs::Status s = fs::listDirectory(dir, entries);
  if (!s.ok()) {
    noteSystemFailure("list", dir.path(), s);
    return s;
  }
  for (const fs::DirEntry& e : entries) {
    if (e.isDirectory || !isTransientName(e.name)) continue;
    s = fs::removeFileAt(dir, e.name);
    if (!s.ok()) {
      noteSystemFailure("remove", dir.pathOf(e.name), s);
      return s;
    }
  }
  return fs::Status();
}

// Whether opening a name of QMGR as a queue's folder failed because it is
// none: gone meanwhile, a broken link, a link to a file or a link loop.
bool notAQueueFolder(const fs::Status& s) { return s.missing() || s.code() == ENOTDIR || s.code() == ELOOP; }

// Every queue's non-persistent messages, and those in its work
// directories: claims and puts, committed or not (a commit record that
// names them then finds nothing to carry forward).
fs::Status sweep(const fs::Directory& qm) {
  std::vector<fs::DirEntry> entries;
  fs::Status s = fs::listDirectory(qm, entries);
  if (!s.ok()) {
    noteSystemFailure("list", qm.path(), s);
    return s;
  }
  for (const fs::DirEntry& e : entries) {
    if (e.name[0] == '.') continue;
    // A queue's folder, or a link a person made to one.
    if (e.kind != fs::FileKind::Directory && e.kind != fs::FileKind::SymbolicLink) continue;
    fs::Directory queue;
    s = fs::openDirectoryAt(qm, e.name, fs::Links::Follow, queue);
    if (notAQueueFolder(s)) continue;
    if (!s.ok()) {
      // A queue whose marked files cannot be removed now: the restart
      // stays unrecorded, so that the next MQCONN sweeps again.
      noteSystemFailure("open", qm.pathOf(e.name), s);
      return s;
    }
    s = sweepFolder(queue);
    if (!s.ok()) return s;
    std::vector<fs::DirEntry> inside;
    s = fs::listDirectory(queue, inside);
    if (!s.ok()) {
      noteSystemFailure("list", queue.path(), s);
      return s;
    }
    for (const fs::DirEntry& w : inside) {
      if (workDirOwner(w.name).empty() || w.kind != fs::FileKind::Directory) continue;
      fs::Directory work;
      s = openOwnDirectory(queue, w.name, work);
      if (s.ok()) s = sweepFolder(work);
      if (!s.ok()) return s;
    }
  }
  return fs::Status();
}

// Writes .boot anew: a temporary file, synced, renamed over it, the folder
// synced.
fs::Status recordBootId(const fs::Directory& qm, const std::string& id) {
  fs::removeFileAt(qm, kBootTemporary).ignore();  // one a crash left
  fs::FileHandle file;
  fs::Status s = fs::createFileAt(qm, kBootTemporary, 0644, file);
  if (s.ok()) s = fs::setMode(file, 0644);
  if (s.ok()) s = fs::writeAll(file, ByteView::of(id + "\n"));
  if (s.ok()) s = fs::syncFile(file);
  if (file.valid()) s = fs::firstFailure(s, file.close());
  if (s.ok()) s = fs::renameAt(qm, kBootTemporary, qm, kBootName, fs::Replace::Yes);
  if (!s.ok()) {
    noteSystemFailure("write", qm.pathOf(kBootName), s);
    fs::removeFileAt(qm, kBootTemporary).ignore();
    return s;
  }
  s = fs::syncDirectory(qm);
  if (!s.ok()) noteSystemFailure("sync", qm.path(), s);
  return s;
}

}  // namespace

fs::Status checkRestart(const fs::Directory& qm, const fs::Directory& owners, Restart& out) {
  out = Restart::Recorded;
  std::string now;
  if (!fs::readBootId(now).ok()) {
    out = Restart::Unknown;
    return fs::Status();
  }
  std::string seen;
  fs::Status s = recordedBootId(qm, seen);
  if (!s.ok() || seen == now) return s;
  // A restart (or no .boot yet): one connection sweeps; the others wait
  // and then find the new id.
  fs::FileHandle lock;
  s = takeRecoveryLock(owners, lock);
  if (!s.ok()) {
    if (wrongKind(s)) return s;
    out = Restart::Unrecorded;
    return fs::Status();
  }
  s = recordedBootId(qm, seen);
  if (!s.ok() || seen == now) return s;
  s = sweep(qm);
  if (s.ok()) s = recordBootId(qm, now);
  if (!s.ok()) {
    if (wrongKind(s)) return s;
    out = Restart::Unrecorded;
  }
  return fs::Status();
}

}  // namespace cap::localqm
