#include "localqm/recovery.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "localqm/ids.h"
#include "localqm/unit_record.h"
#include "platform/files.h"
#include "platform/locks.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

// Whether the connection of `token` is gone: its lock file is missing or
// nobody holds it. A lock file that cannot be opened tells nothing: its
// connection counts as alive.
bool ownerIsGone(const std::string& qmDir, const std::string& token) {
  fs::FileHandle lock;
  fs::Status s = fs::openForReading(qmDir + "/.owners/" + token, lock);
  if (s.missing()) return true;
  return s.ok() && fs::tryLock(lock);  // released again as the handle closes
}

// The owner tokens of the work directories in a queue.
std::set<std::string> workDirOwners(const std::string& dir, const std::string& self) {
  std::set<std::string> owners;
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(dir, entries).ok()) return owners;
  for (const fs::DirEntry& e : entries)
    if (e.isDirectory && e.name.size() > 2 && e.name.compare(0, 2, ".w") == 0 && e.name.substr(2) != self)
      owners.insert(e.name.substr(2));
  return owners;
}

// The commit records in the queue manager's directory, in name order
// (an owner's units in their order), with their owners.
std::vector<std::pair<std::string, std::string>> records(const std::string& qmDir, const std::string& self) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(qmDir, entries).ok()) return out;
  for (const fs::DirEntry& e : entries) {
    if (e.isDirectory) continue;
    std::optional<std::string> owner = recordOwner(e.name);
    if (owner && *owner != self) out.emplace_back(e.name, *owner);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Takes back what `token` left in the queue: hidden files (puts never
// committed, scratch files) go, claims are given back. A step that fails
// leaves its file for the next recovery.
void takeBack(QueueState& q, const std::string& token) {
  const std::string dir = q.workDir(token);
  std::vector<fs::DirEntry> files;
  if (!fs::listDirectory(dir, files).ok()) return;
  for (const fs::DirEntry& f : files) {
    if (f.isDirectory) continue;
    std::string path = dir + "/" + f.name;
    if (f.name[0] == '.') {
      fs::removeFile(path).ignore();
      continue;
    }
    giveBack(q, path, f.name, hiddenPath(q, token, 's')).ignore();
  }
  fs::removeDirectory(dir).ignore();  // not empty: the rest waits for the next recovery
}

}  // namespace

void recoverDeadOwners(const std::string& qmDir, const std::string& self, QueueState& q) {
  // Cheap when there is nothing to do: two listings.
  std::set<std::string> candidates = workDirOwners(q.dir, self);
  for (const auto& [name, owner] : records(qmDir, self)) candidates.insert(owner);
  std::set<std::string> gone;
  for (const std::string& token : candidates)
    if (ownerIsGone(qmDir, token)) gone.insert(token);
  if (gone.empty()) return;

  // One recoverer at a time: another one waits and then finds the work done.
  fs::FileHandle lock;
  if (!fs::openOrCreate(qmDir + "/.owners/.recovery", lock).ok() || !fs::lockWait(lock).ok()) return;

  // Committed units first: until every record of an owner is carried out,
  // nothing of that owner is taken back.
  std::set<std::string> unfinished;
  QueueMap queues;
  for (const auto& [name, owner] : records(qmDir, self)) {
    if (!gone.count(owner) || unfinished.count(owner)) continue;
    const std::string path = qmDir + "/" + name;
    UnitRecord record;
    fs::Status s = readRecord(path, record);
    if (s.missing()) continue;  // finished meanwhile
    if (s.ok()) s = carryOut(qmDir, owner, record, queues);
    // An incomplete record was never committed: it goes, and its unit is
    // taken back below.
    if (s.ok() || s.code() == EINVAL) s = fs::removeFile(path);
    if (!s.ok()) unfinished.insert(owner);
  }
  for (const std::string& token : workDirOwners(q.dir, self))
    if (gone.count(token) && !unfinished.count(token)) takeBack(q, token);
  fs::unlock(lock);
}

void pruneOwners(const std::string& owners, const std::string& self) {
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(owners, entries).ok()) return;
  for (const fs::DirEntry& e : entries) {
    if (e.isDirectory || e.name[0] == '.' || e.name == self) continue;
    std::string path = owners + "/" + e.name;
    fs::FileHandle lock;
    // Removed while locked; a lock file that stays is tried again next time.
    if (fs::openForReading(path, lock).ok() && fs::tryLock(lock)) fs::removeFile(path).ignore();
  }
}

}  // namespace cap::localqm
