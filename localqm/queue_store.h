// The queue store: queues kept as directories, one message per file in the
// capture-file format. It knows files, names and units of work, not MQ
// options. What a crash leaves after each step is written down at the top
// of queue_store.cc.
//
//   ROOT/QMGR/QUEUE/NAME          one message per file
//   ROOT/QMGR/QUEUE/.seq          the queue's name counter and put lock
//   ROOT/QMGR/QUEUE/.w<owner>/    a connection's work directory: claimed
//                                 messages under their own names, puts
//                                 (".p…") and scratch files (".s…")
//   ROOT/QMGR/.u<owner>.<unit>    a unit of work's commit record
//   ROOT/QMGR/.owners/<owner>     a connection's lock file (flock while alive)
//   ROOT/QMGR/.owners/.recovery   taken while what the dead left is recovered
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "platform/dir_watch.h"
#include "platform/files.h"
#include "platform/status.h"

namespace cap::localqm {

// The longest body a message may have (MQ's largest maximum message
// length); the descriptor comes on top.
inline constexpr std::size_t kMaxMessageLength = 104857600;

// The directory that holds the queue managers: $SIPHON_QM_ROOT, else
// $XDG_DATA_HOME/siphon-qm, else ~/.local/share/siphon-qm.
std::string rootFromEnvironment();

// A queue or queue manager name that can be a directory name.
bool usableAsDirectory(const std::string& name);

// A file in a queue that is not a message (not a regular file, too long,
// unreadable), as it was when it was found so: passed over until it
// changes.
struct Unusable {
  platform::FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t changeNanoseconds = 0;
  bool recheck = false;  // the watch saw its name: looked at again
};

// One queue as one connection sees it.
struct QueueState {
  std::string name;
  std::string dir;
  int watch = -1;
  std::set<std::string> names;  // the message names in the directory
  std::map<std::string, Unusable> unusable;
  bool stale = true;  // to be listed again
  bool workDirReady = false;
  platform::FileHandle seq;  // ".seq": the name counter and put lock

  std::string path(const std::string& file) const { return dir + "/" + file; }
  // The owner's work directory of this queue.
  std::string workDir(const std::string& owner) const { return dir + "/.w" + owner; }
};

using QueueMap = std::map<std::string, std::shared_ptr<QueueState>>;

// A message file read whole and split into its descriptor and body.
struct MessageFile {
  std::vector<std::uint8_t> bytes;
  CaptureParts parts;
  // Persistent messages are synced at every step that moves them.
  bool persistent() const;
};

// Missing: the name is gone; Unusable: not a message file; NoMemory: no
// buffer for it.
enum class Load { Ok, Missing, Unusable, NoMemory };

// Reads a message file, bounded by the largest message; splits it into
// descriptor and body. With `keep`, the open file is handed back.
Load loadMessage(const std::string& path, MessageFile& out, platform::FileHandle* keep = nullptr);

platform::Status ensureWorkDir(QueueState& q, const std::string& owner);
// A fresh hidden name in the owner's work directory ("." + kind + count).
std::string hiddenPath(const QueueState& q, const std::string& owner, char kind);

// Renames files into the queue, in their order, under the next generated
// names: each sorts after every name generated before for this queue.
// Stops at the first failure; `published` counts the files that made it.
platform::Status publish(QueueState& q, const std::vector<std::string>& files, std::size_t& published);
platform::Status publish(QueueState& q, const std::string& file);

// Claims a message: renames it from the queue into the owner's work
// directory under its own name. missing(): another getter was first.
platform::Status claim(QueueState& q, const std::string& owner, const std::string& name);
// Puts a claimed file back under its own name, or under a new one when
// that name was taken meanwhile.
platform::Status restore(QueueState& q, const std::string& from, const std::string& name);
// A claimed message given back by a unit that did not complete: its
// BackoutCount raised, then restored.
platform::Status giveBack(QueueState& q, const std::string& from, const std::string& name, const std::string& scratch);
// Raises the BackoutCount of a message file that nobody else can see. A
// file without a descriptor is given the default one, through the
// scratch file (synced, then renamed over it).
platform::Status raiseBackoutCount(const std::string& path, const std::string& scratch);

// Files passed over as not messages: remembered per queue until they
// change.
void rememberUnusable(QueueState& q, const std::string& name);
bool knownUnusable(QueueState& q, const std::string& name);

// Brings the name sets of the queues up to date with the directory watch.
void refresh(platform::DirectoryWatch& watch, QueueMap& queues);

// Syncs the file systems that hold the directories (each once).
platform::Status syncFileSystems(const std::set<std::string>& dirs);

}  // namespace cap::localqm
