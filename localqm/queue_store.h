// The queue store: queues kept as directories, one message per file in the
// capture-file format. It knows files, names and units of work, not MQ
// options. What a crash leaves after each step is written down at the top
// of queue_store.cc.
//
//   ROOT/QMGR/QUEUE/NAME          one message per file (a put's:
//                                 <20 digits>.CAP, a non-persistent
//                                 one's <20 digits>.np.CAP)
//   ROOT/QMGR/QUEUE/.seq          the queue's name counter and put lock
//   ROOT/QMGR/QUEUE/.w<owner>/    a connection's work directory: claimed
//                                 messages under their own names, puts
//                                 (".p…", non-persistent ".n…") and
//                                 scratch files (".s…")
//   ROOT/QMGR/.u<owner>.<unit>    a unit of work's commit record
//   ROOT/QMGR/.boot               the boot id of the machine's start the
//                                 queue manager last saw (restart.h)
//   ROOT/QMGR/.owners/<owner>     a connection's lock file (flock while alive)
//   ROOT/QMGR/.owners/.recovery   taken while what the dead left is recovered
//
// Every name the queue store makes (.seq, .w<owner> and what is in it) is
// opened, created, renamed and removed relative to the queue's directory
// held open, never following a symbolic link; one of the wrong kind is
// refused. The queue's directory itself may be a link a person made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "localqm/layout.h"
#include "localqm/queue_index.h"
#include "platform/dir_watch.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/status.h"

namespace cap::localqm {

// The longest body a message may have (MQ's largest maximum message
// length); the descriptor comes on top.
inline constexpr std::size_t kMaxMessageLength = 104857600;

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
  std::string dir;             // its path, for messages and the watch
  platform::Directory folder;  // the queue's directory, held open
  int watch = -1;
  std::set<std::string> names;  // the message names in the directory
  QueueIndex index;             // their delivery order
  std::map<std::string, Unusable> unusable;
  bool stale = true;         // to be listed again
  platform::FileHandle seq;  // ".seq": the name counter and put lock
  // Work directories held open, by owner: a connection's own, and in
  // recovery those of connections that are gone.
  std::map<std::string, platform::Directory> work;

  std::string path(const std::string& file) const { return dir + "/" + file; }
};

using QueueMap = std::map<std::string, std::shared_ptr<QueueState>>;

// Opens queue `name` of the queue manager's directory `qm` into a fresh
// state (a link a person made to the queue's folder is followed).
platform::Status openQueue(const platform::Directory& qm, const std::string& name, QueueState& q);

// The name of an owner's work directory: ".w" and the owner's token.
std::string workDirName(const std::string& owner);
// The owner token a work directory's name holds; "" for any other name.
std::string workDirOwner(const std::string& name);

// The owner's work directory of the queue, held open in q.work; made when
// `create` and missing (ENOENT otherwise). One of the wrong kind is noted
// and refused.
platform::Status workDirectory(QueueState& q, const std::string& owner, bool create, const platform::Directory*& out);
// The owner's work directory, made when missing.
platform::Status ensureWorkDir(QueueState& q, const std::string& owner);
// The work directory ensureWorkDir opened (it must have).
const platform::Directory& workDirOf(const QueueState& q, const std::string& owner);
// Closes the owner's work directory and removes it when it is empty.
void dropWorkDir(QueueState& q, const std::string& owner);

// A fresh hidden name for a work directory ("." + kind + 12 hexadecimal
// digits: 'p' a put of a persistent message, 'n' of a non-persistent one,
// 's' a scratch file), and whether a name has that shape.
std::string hiddenName(char kind);
bool isHiddenName(const std::string& name);
// Whether a name is one the queue manager gives a non-persistent message:
// 20 digits and ".np.CAP" in a queue or as a claim, ".n" and 12
// hexadecimal digits as a put in a work directory. Nothing else (a file
// copied in by hand under another name) counts as non-persistent; a
// machine's restart removes these.
bool isTransientName(const std::string& name);

// A message file read whole and split into its descriptor and body; a
// body alone gets the descriptor of a file copied in (copied_in.h).
struct MessageFile {
  std::vector<std::uint8_t> bytes;
  CaptureParts parts;
  // When this queue manager accepted the message (wall clock,
  // microseconds; see queue_index.h), for a message with a limited Expiry.
  std::int64_t acceptedMicros = 0;
  // Persistent messages are synced at every step that moves them.
  bool persistent() const;
};

// Missing: the name is gone; Unusable: not a message file; NoMemory: no
// buffer for it; ReadFailed: the disk failed the read (EIO), which says
// nothing about the file.
enum class Load { Ok, Missing, Unusable, NoMemory, ReadFailed };

// Reads the message file `name` in `dir`, bounded by the largest message;
// splits it into descriptor and body. With `keep`, the open file is handed
// back.
Load loadMessage(const platform::Directory& dir, const std::string& name, MessageFile& out,
                 platform::FileHandle* keep = nullptr);

// The queue's name counter and put lock, opened (made when missing) and
// kept open. A .seq of the wrong kind is noted and refused.
platform::Status openSequence(QueueState& q);
// Whether the queue's .seq, when there is one, is of the wrong kind
// (noted, and refused as by an open).
platform::Status checkSequence(const QueueState& q);

// Renames files of the work directory `from` into the queue, in their
// order, under the next generated names: each sorts after every name
// generated before for this queue, and keeps the mark of a non-persistent
// message (isTransientName). Stops at the first failure; `published`
// counts the files that made it, and `given` (when there is one) receives
// their names. One file whose place in delivery order is known (`rank`,
// queue_index.h) is placed in the queue's index at once; `lastGiven` (when
// given) receives the name it got.
platform::Status publish(QueueState& q, const platform::Directory& from, const std::vector<std::string>& files,
                         std::size_t& published, std::vector<std::string>* given = nullptr);
platform::Status publish(QueueState& q, const platform::Directory& from, const std::string& file,
                         std::optional<int> rank = std::nullopt, std::string* lastGiven = nullptr);

// Claims a message: renames it from the queue into the owner's work
// directory under its own name. missing(): another getter was first.
platform::Status claim(QueueState& q, const std::string& owner, const std::string& name);
// Puts a claimed file (`name` in the work directory `from`) back under its
// own name, or under a new one when that name was taken meanwhile.
platform::Status restore(QueueState& q, const platform::Directory& from, const std::string& name);
// A claimed message given back by a unit that did not complete: its
// BackoutCount raised, then restored. Fails only when the message could
// not be put back; a count that could not be raised is noted.
platform::Status giveBack(QueueState& q, const platform::Directory& from, const std::string& name,
                          const std::string& scratch);
// Raises the BackoutCount of a message file (`name` in `dir`) that nobody
// else can see: in place when it has a descriptor and no other link;
// otherwise written anew through the scratch file (synced, then renamed
// over it), so that a file linked elsewhere is never written.
platform::Status raiseBackoutCount(const platform::Directory& dir, const std::string& name, const std::string& scratch);

// Files passed over as not messages: remembered per queue until they
// change.
void rememberUnusable(QueueState& q, const std::string& name);
bool knownUnusable(QueueState& q, const std::string& name);

// A message name that is gone from the queue (taken, or found missing).
void forgetName(QueueState& q, const std::string& name);

// Brings the name sets of the queues up to date with the directory watch.
void refresh(platform::DirectoryWatch& watch, QueueMap& queues);

// Syncs the file systems that hold the queues' directories (each once).
platform::Status syncFileSystems(const std::vector<const QueueState*>& queues);

}  // namespace cap::localqm
