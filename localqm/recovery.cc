#include "localqm/recovery.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "localqm/failure.h"
#include "localqm/ids.h"
#include "localqm/unit_record.h"
#include "platform/files.h"
#include "platform/locks.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

constexpr const char* kRecoveryLock = ".recovery";

// Whether the connection of `token` is gone: its lock file is missing or
// nobody holds it. A lock file that cannot be opened tells nothing: its
// connection counts as alive.
bool ownerIsGone(const fs::Directory& owners, const std::string& token) {
  fs::FileHandle lock;
  fs::Status s = fs::openFileAt(owners, token, fs::Access::Read, lock);
  if (s.missing()) return true;
  return s.ok() && fs::tryLock(lock);  // released again as the handle closes
}

struct Named {
  std::string name;
  std::string owner;
  fs::FileKind kind;
};

// The work directories in a queue (names ".w<owner>" of any kind), but
// `self`'s.
std::vector<Named> workDirs(const QueueState& q, const std::string& self) {
  std::vector<Named> out;
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(q.folder, entries).ok()) return out;
  for (const fs::DirEntry& e : entries) {
    std::string owner = workDirOwner(e.name);
    if (!owner.empty() && owner != self) out.push_back({e.name, owner, e.kind});
  }
  return out;
}

// The commit records in the queue manager's directory (names of a
// record's shape, of any kind), in name order (an owner's units in their
// order), but `self`'s.
std::vector<Named> records(const fs::Directory& qm, const std::string& self) {
  std::vector<Named> out;
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(qm, entries).ok()) return out;
  for (const fs::DirEntry& e : entries) {
    std::optional<std::string> owner = recordOwner(e.name);
    if (owner && *owner != self) out.push_back({e.name, *owner, e.kind});
  }
  std::sort(out.begin(), out.end(), [](const Named& a, const Named& b) { return a.name < b.name; });
  return out;
}

// Takes back what `token` left in the queue: hidden files (puts never
// committed, scratch files) go, claims are given back. A step that fails
// leaves its file for the next recovery.
void takeBack(QueueState& q, const std::string& token) {
  const fs::Directory* dir = nullptr;
  if (!workDirectory(q, token, false, dir).ok()) return;
  std::vector<fs::DirEntry> files;
  if (!fs::listDirectory(*dir, files).ok()) return;
  for (const fs::DirEntry& f : files) {
    if (f.isDirectory) continue;
    if (f.name[0] == '.') {
      // Only the names this queue manager gives; anything else stays,
      // and with it the directory.
      if (isHiddenName(f.name)) fs::removeFileAt(*dir, f.name).ignore();
      continue;
    }
    giveBack(q, *dir, f.name, hiddenName('s')).ignore();
  }
  dropWorkDir(q, token);  // not empty: the rest waits for the next recovery
}

}  // namespace

fs::Status recoverDeadOwners(const fs::Directory& qm, const fs::Directory& owners, const std::string& self,
                             QueueState& q) {
  // Cheap when there is nothing to do: two listings.
  std::vector<Named> dirs = workDirs(q, self);
  std::vector<Named> recs = records(qm, self);
  std::set<std::string> candidates;
  for (const Named& d : dirs) candidates.insert(d.owner);
  for (const Named& r : recs) candidates.insert(r.owner);
  std::set<std::string> gone;
  for (const std::string& token : candidates)
    if (ownerIsGone(owners, token)) gone.insert(token);
  if (gone.empty()) return fs::Status();

  // A dead owner's name of the wrong kind is never followed: the queue is
  // refused until a person has looked at it.
  for (const Named& d : dirs)
    if (gone.count(d.owner) && d.kind != fs::FileKind::Directory) {
      noteWrongKind(q.folder, d.name, true);
      return fs::Status::error(d.kind == fs::FileKind::SymbolicLink ? ELOOP : ENOTDIR);
    }
  for (const Named& r : recs)
    if (gone.count(r.owner) && r.kind != fs::FileKind::Regular) {
      noteWrongKind(qm, r.name, false);
      return fs::Status::error(r.kind == fs::FileKind::SymbolicLink ? ELOOP : EINVAL);
    }

  // One recoverer at a time: another one waits and then finds the work done.
  fs::FileHandle lock;
  fs::Status s = takeRecoveryLock(owners, lock);
  if (wrongKind(s)) return s;
  if (!s.ok()) return fs::Status();

  // Committed units first: until every record of an owner is carried out,
  // nothing of that owner is taken back.
  std::set<std::string> unfinished;
  QueueMap queues;
  fs::Status damaged;
  for (const Named& r : records(qm, self)) {
    if (!gone.count(r.owner) || unfinished.count(r.owner)) continue;
    UnitRecord record;
    s = readRecord(qm, r.name, record);
    if (s.missing()) continue;  // finished meanwhile
    if (s.ok()) s = carryOut(qm, r.owner, record, queues);
    // An incomplete record was never committed: it goes, and its unit is
    // taken back below.
    if (s.ok() || s.code() == EBADMSG) s = fs::removeFileAt(qm, r.name);
    if (!s.ok()) unfinished.insert(r.owner);
    if (wrongKind(s) && damaged.ok()) damaged = s;
  }
  for (const Named& d : workDirs(q, self))
    if (gone.count(d.owner) && !unfinished.count(d.owner) && d.kind == fs::FileKind::Directory) takeBack(q, d.owner);
  fs::unlock(lock);
  return damaged;
}

fs::Status takeRecoveryLock(const fs::Directory& owners, fs::FileHandle& lock) {
  fs::Status s = openOwnFile(owners, kRecoveryLock, fs::Access::OpenOrCreate, lock);
  if (s.ok()) s = fs::lockWait(lock);
  return s;
}

fs::Status pruneOwners(const fs::Directory& owners, const std::string& self) {
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(owners, entries).ok()) return fs::Status();
  for (const fs::DirEntry& e : entries) {
    const bool lockFile = isOwnerToken(e.name);
    if (!lockFile && e.name != kRecoveryLock) continue;
    if (e.kind != fs::FileKind::Regular) {
      noteWrongKind(owners, e.name, false);
      return fs::Status::error(e.kind == fs::FileKind::SymbolicLink ? ELOOP : EINVAL);
    }
  }
  for (const fs::DirEntry& e : entries) {
    if (!isOwnerToken(e.name) || e.name == self) continue;
    fs::FileHandle lock;
    // Removed while locked; a lock file that stays is tried again next time.
    if (fs::openFileAt(owners, e.name, fs::Access::Read, lock).ok() && fs::tryLock(lock))
      fs::removeFileAt(owners, e.name).ignore();
  }
  return fs::Status();
}

}  // namespace cap::localqm
