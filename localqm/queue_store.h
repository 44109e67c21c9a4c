// The queue store: queues kept as directories, one message per file in the
// capture-file format. It knows files and names, not MQ options.
//
//   ROOT/QMGR/QUEUE/NAME       one message per file
//   ROOT/QMGR/QUEUE/.seq       the queue's name counter and put lock
//   ROOT/QMGR/QUEUE/.w<owner>  a connection's claimed and uncommitted files
//   ROOT/QMGR/.owners/<owner>  a connection's lock file (flock while alive)
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "platform/queue_files.h"

namespace cap::localqm {

// A message file larger than the largest MQ message is not a message.
inline constexpr std::size_t kMaxMessageLength = 100 * 1024 * 1024;

// The directory that holds the queue managers: $SIPHON_QM_ROOT, else
// $XDG_DATA_HOME/siphon-qm, else ~/.local/share/siphon-qm.
std::string rootFromEnvironment();

// A queue or queue manager name that can be a directory name.
bool usableAsDirectory(const std::string& name);

// One queue as one connection sees it.
struct QueueState {
  std::string name;
  std::string dir;
  int watch = -1;
  std::set<std::string> names;  // the message names in the directory
  bool stale = true;            // to be listed again
  bool workDirReady = false;
  platform::FileHandle seq;     // ".seq": the name counter and put lock

  // The owner's work directory of this queue.
  std::string workDir(const std::string& owner) const { return dir + "/.w" + owner; }
};

using QueueMap = std::map<std::string, std::shared_ptr<QueueState>>;

// A message file read whole and split into its descriptor and body.
struct MessageFile {
  std::vector<std::uint8_t> bytes;
  CaptureParts parts;
};

enum class Load { Ok, Missing, Unusable };

// Reads a message file, bounded; splits it into descriptor and body. With
// `keep`, the open file is handed back.
Load loadMessage(const std::string& path, MessageFile& out, platform::FileHandle* keep = nullptr);

// Raises the BackoutCount of a message file that nobody else can see. A
// file without a descriptor is given the default one.
void raiseBackoutCount(const std::string& path, const std::string& scratch);

bool ensureWorkDir(QueueState& q, const std::string& owner);
// A fresh hidden name in the owner's work directory.
std::string scratchPath(const QueueState& q, const std::string& owner);

// Renames a file into the queue under the next generated name: a name
// that sorts after every name generated before for this queue.
bool publish(QueueState& q, const std::string& from);

// Puts a claimed file back under its own name (or, when that name was
// taken meanwhile, under a new one).
void restore(QueueState& q, const std::string& from, const std::string& name);

// Takes back what connections that are gone left in this queue.
void recoverDeadOwners(const std::string& qmDir, const std::string& self, QueueState& q);

// Removes the lock files of connections that are gone.
void pruneOwners(const std::string& owners, const std::string& self);

// Brings the name sets of the queues up to date with the directory watch.
void refresh(platform::DirectoryWatch& watch, QueueMap& queues);

}  // namespace cap::localqm
