// Connections to the local queue manager: the table of handles, the guard
// that gives one call at a time its connection, each connection's owner
// lock, its open objects and its unit of work (commit and backout).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "localqm/mq_structures.h"
#include "localqm/queue_store.h"
#include "localqm/restart.h"
#include "mqi/mqi.h"
#include "platform/dir_watch.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace cap::localqm {

// An open queue: its options and its browse cursor.
struct ObjectState {
  std::shared_ptr<QueueState> queue;
  MQLONG options = 0;
  std::optional<Place> cursor;  // where BROWSE_NEXT goes on from
  // The message under the cursor when it is not the one at the cursor: a
  // browsed message that did not fit. BROWSE_NEXT offers it again (the
  // cursor stays before it); the under-cursor options take it.
  std::optional<Place> unfit;
  // The message this handle has locked (MQGMO_LOCK; localqm/message_lock.h).
  std::optional<std::string> locked;
};

// A message got under syncpoint: its file waits in the work directory.
struct Claim {
  std::shared_ptr<QueueState> queue;
  std::string name;
  bool persistent = false;
};

// A message put under syncpoint: its file waits in the work directory.
struct PendingPut {
  std::shared_ptr<QueueState> queue;
  std::string name;  // its hidden name in the work directory
  bool persistent = false;
};

// A message got outside syncpoint: its claimed file in the work directory.
struct Delivered {
  std::shared_ptr<QueueState> queue;
  std::string name;
};

struct Connection {
  std::mutex mu;
  int pid = 0;  // a handle is not valid in a child the process forks
  bool closed = false;
  bool shared = false;
  bool noBlock = false;
  std::thread::id thread;
  std::string qmName;
  std::string qmDir;
  platform::Directory qm;      // the queue manager's directory, held open
  platform::Directory owners;  // its .owners directory
  std::string owner;
  // What MQCONN learnt of the machine's restarts (restart.h): unless
  // Recorded, non-persistent messages are named and synced as persistent
  // ones.
  Restart restart = Restart::Recorded;
  platform::FileHandle ownerLock;
  platform::DirectoryWatch watch;
  QueueMap queues;  // by queue name
  std::map<MQHOBJ, ObjectState> objects;
  MQHOBJ nextObject = 1;
  // The open unit of work.
  std::vector<Claim> claims;
  std::vector<PendingPut> puts;
  std::uint64_t units = 0;  // units committed, for the records' names
  // Committed units whose records could not be carried out yet (names of
  // the records): tried again at every call.
  std::vector<std::string> unfinished;
  // Messages got outside syncpoint: their files go at the next call, once
  // the caller has them.
  std::vector<Delivered> delivered;
  // Calls made on the connection so far; the one that got a message last;
  // when the watch was last read (steady clock, microseconds). A get right
  // after a get may leave the watch unread for a moment (message_get.cc).
  std::uint64_t calls = 0;
  std::uint64_t gotAtCall = 0;
  std::int64_t watchReadMicros = 0;
};

// The connection behind a handle, locked for one call.
class Call {
 public:
  explicit Call(MQHCONN h);
  bool ok() const { return conn_ != nullptr; }
  mqi::CallResult result() const { return result_; }
  Connection& conn() { return *conn_; }

 private:
  mqi::CallResult result_;
  std::shared_ptr<Connection> conn_;
  std::unique_lock<std::mutex> lock_;
};

// MQCONN and MQCONNX: a connection of the thread, or a shared one.
mqi::CallResult connect(MQCHAR* qmName, bool shared, bool noBlock, MQHCONN* hconn);
// MQDISC after the guard: commits, ends the connection, drops the handle.
mqi::CallResult disconnect(Connection& c, MQHCONN h);

// Finishes what earlier calls left: removes delivered messages' files and
// carries out committed units that are not finished yet.
void settle(Connection& c);
mqi::CallResult commit(Connection& c);
// A commit whose record `name` could not be made durable (`made`: the
// file was created): MQRC_BACKED_OUT once the record is known to be gone
// for good (the unit taken back), MQRC_RESOURCE_PROBLEM when that cannot
// be known.
mqi::CallResult abandonRecord(Connection& c, const std::string& name, bool persistent, bool made);
mqi::CallResult backout(Connection& c);

ObjectState* objectOf(Connection& c, MQHOBJ h);

}  // namespace cap::localqm
