#include "localqm/connections.h"

#include <algorithm>
#include <cerrno>

#include "localqm/failure.h"
#include "localqm/ids.h"
#include "localqm/layout.h"
#include "localqm/recovery.h"
#include "localqm/unit_record.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/process.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

std::mutex g_tableMu;
std::map<MQHCONN, std::shared_ptr<Connection>> g_connections;
MQHCONN g_nextHandle = 1;
thread_local MQHCONN t_threadConnection = 0;

constexpr const char* kOwners = ".owners";

// Whether the system refused access (MQ's "not authorized").
bool refused(const fs::Status& s) { return s.code() == EACCES || s.code() == EPERM; }

bool heldByThisProcess(MQHCONN h) {
  std::lock_guard<std::mutex> g(g_tableMu);
  auto it = g_connections.find(h);
  return it != g_connections.end() && it->second->pid == fs::processId();
}

// Opens the queue manager's directory and its .owners (made when
// missing: empty, it is nothing to recover).
mqi::CallResult openQueueManager(Connection& c) {
  // The queue manager's directory may be a link a person made; every name
  // the queue manager makes in it is reached through it, never through a
  // link.
  fs::Status s = fs::openDirectory(c.qmDir, c.qm);
  if (!s.ok()) {
    if (s.missing()) return failed(MQRC_Q_MGR_NOT_AVAILABLE);  // the hint tells how to make it
    if (s.code() == ENOTDIR) {
      noteWhy(c.qmDir + " is not a folder");
    } else {
      noteSystemFailure("open", c.qmDir, s);
    }
    return failed(refused(s) ? MQRC_NOT_AUTHORIZED : MQRC_Q_MGR_NOT_AVAILABLE);
  }
  s = fs::makeDirectoryAt(c.qm, kOwners);
  if (!s.ok()) {
    noteSystemFailure("make the folder", c.qm.pathOf(kOwners), s);
    return failed(refused(s) ? MQRC_NOT_AUTHORIZED : MQRC_Q_MGR_NOT_AVAILABLE);
  }
  s = openOwnDirectory(c.qm, kOwners, c.owners);
  if (!s.ok()) {
    noteSystemFailure("open", c.qm.pathOf(kOwners), s);  // unless noted as of the wrong kind
    return failed(MQRC_Q_MGR_NOT_AVAILABLE);
  }
  return {};
}

// Creates .owners/.OWNER, locks it, and renames it to .owners/OWNER: a
// lock file that can be seen under its name is held while its connection
// lives.
mqi::CallResult createOwnerLock(Connection& c) {
  const std::string hidden = "." + c.owner;
  fs::Status s = fs::createLockFileAt(c.owners, hidden, c.ownerLock);
  if (s.ok() && !fs::tryLock(c.ownerLock)) s = fs::Status::error(EWOULDBLOCK);
  if (s.ok()) s = fs::renameAt(c.owners, hidden, c.owners, c.owner, fs::Replace::Yes);
  if (!s.ok()) {
    noteSystemFailure("make the lock file", c.owners.pathOf(hidden), s);
    if (c.ownerLock.valid())
      fs::removeFileAt(c.owners, hidden).ignore();  // a hidden lock file left is never taken for a live one
    return failed(refused(s) ? MQRC_NOT_AUTHORIZED : MQRC_RESOURCE_PROBLEM);
  }
  return {};
}

}  // namespace

Call::Call(MQHCONN h) {
  {
    std::lock_guard<std::mutex> g(g_tableMu);
    auto it = g_connections.find(h);
    if (it == g_connections.end()) {
      result_ = failed(MQRC_HCONN_ERROR);
      return;
    }
    conn_ = it->second;
  }
  if ((!conn_->shared && conn_->thread != std::this_thread::get_id()) || conn_->pid != fs::processId()) {
    result_ = failed(MQRC_HCONN_ERROR);
    conn_.reset();
    return;
  }
  if (conn_->noBlock) {
    lock_ = std::unique_lock<std::mutex>(conn_->mu, std::try_to_lock);
    if (!lock_.owns_lock()) {
      result_ = failed(MQRC_CALL_IN_PROGRESS);
      conn_.reset();
      return;
    }
  } else {
    lock_ = std::unique_lock<std::mutex>(conn_->mu);
  }
  if (conn_->closed) {
    result_ = failed(MQRC_HCONN_ERROR);
    lock_.unlock();
    conn_.reset();
    return;
  }
  ++conn_->calls;
  settle(*conn_);
  // What settling left unfinished is not this call's failure.
  beginCall();
}

mqi::CallResult connect(MQCHAR* qmName, bool shared, bool noBlock, MQHCONN* hconn) {
  // A connection the thread inherited through fork is not its own.
  if (t_threadConnection != 0 && !heldByThisProcess(t_threadConnection)) t_threadConnection = 0;
  if (!shared && t_threadConnection != 0) {
    *hconn = t_threadConnection;
    return warning(MQRC_ALREADY_CONNECTED);
  }
  std::string name = mqName(qmName);
  if (name.empty()) name = kDefaultQueueManager;
  if (!usableAsDirectory(name)) return failed(MQRC_Q_MGR_NAME_ERROR);
  auto c = std::make_shared<Connection>();
  c->qmName = name;
  c->qmDir = rootFromEnvironment() + "/" + name;
  if (mqi::CallResult opened = openQueueManager(*c); !opened.ok()) return opened;
  c->shared = shared;
  c->noBlock = noBlock;
  c->thread = std::this_thread::get_id();
  c->pid = fs::processId();
  c->owner = newOwnerToken();
  if (mqi::CallResult locked = createOwnerLock(*c); !locked.ok()) return locked;
  fs::Status s = pruneOwners(c->owners, c->owner);
  if (!s.ok()) {
    // A name of the wrong kind among the lock files: the connection ends
    // before it began.
    // A lock file left behind is unlocked: the next connection prunes it.
    fs::removeFileAt(c->owners, c->owner).ignore();
    return failed(MQRC_Q_MGR_NOT_AVAILABLE);
  }
  // After a restart of the machine, non-persistent messages go before
  // any connection of this start can put one.
  s = checkRestart(c->qm, c->owners, c->restart);
  if (!s.ok()) {
    fs::removeFileAt(c->owners, c->owner).ignore();
    return failed(MQRC_Q_MGR_NOT_AVAILABLE);
  }
  // Without a directory watch (the user's watches used up) the queues are
  // listed at every call and a waiting get looks again every few
  // milliseconds.
  c->watch.open();
  std::lock_guard<std::mutex> g(g_tableMu);
  MQHCONN h = g_nextHandle++;
  if (g_nextHandle <= 0) g_nextHandle = 1;
  g_connections[h] = c;
  if (!shared) t_threadConnection = h;
  *hconn = h;
  return {};
}

mqi::CallResult disconnect(Connection& c, MQHCONN h) {
  mqi::CallResult r = commit(c);
  settle(c);
  c.objects.clear();
  // A work directory that is not empty (a commit not yet carried out, a
  // claim that could not be given back) stays for recovery, which takes it
  // once the lock below is gone.
  for (auto& [name, q] : c.queues) dropWorkDir(*q, c.owner);
  c.queues.clear();
  fs::removeFileAt(c.owners, c.owner).ignore();  // a lock file left behind is pruned by the next connection
  c.ownerLock.close().ignore();
  c.closed = true;
  {
    std::lock_guard<std::mutex> g(g_tableMu);
    g_connections.erase(h);
  }
  if (t_threadConnection == h) t_threadConnection = 0;
  // The connection is gone whatever the commit answered: a warning that
  // keeps the commit's reason, 2003 when the unit is known to be backed
  // out, 2102 when its outcome is not known yet (recovery settles it).
  return r.cc == MQCC_OK ? r : warning(r.reason);
}

void settle(Connection& c) {
  for (auto it = c.delivered.begin(); it != c.delivered.end();) {
    auto work = it->queue->work.find(c.owner);
    bool removed = work == it->queue->work.end() || fs::removeFileAt(work->second, it->name).ok();
    it = removed ? c.delivered.erase(it) : std::next(it);
  }
  for (auto it = c.unfinished.begin(); it != c.unfinished.end();) {
    UnitRecord record;
    fs::Status s = readRecord(c.qm, *it, record);
    if (s.ok()) s = carryOut(c.qm, c.owner, record, c.queues);
    if (s.ok()) s = fs::removeFileAt(c.qm, *it);
    it = s.ok() || s.missing() ? c.unfinished.erase(it) : std::next(it);
  }
}

mqi::CallResult abandonRecord(Connection& c, const std::string& name, bool persistent, bool made) {
  fs::Status gone;
  if (made) {
    gone = fs::removeFileAt(c.qm, name);
    // A persistent unit's record may have reached the disk: only once its
    // removal has is the unit known to be taken back.
    if (gone.ok() && persistent) gone = fs::syncDirectory(c.qm);
  }
  if (!gone.ok() && fs::fileInfoAt(c.qm, name)) {
    // The record stays, whole or not: the unit stays in the work
    // directories as it is, out of sight, and recovery settles it once
    // the connection has ended (carried forward when the record is
    // whole, taken back otherwise).
    noteSystemFailure("remove", c.qm.pathOf(name), gone);
    c.puts.clear();
    c.claims.clear();
    return failed(MQRC_RESOURCE_PROBLEM);
  }
  // The record is gone; taken back in the order after its removal, so
  // that a power cut that keeps the record keeps the whole unit too. What
  // cannot be taken back now stays out of sight in the work directory
  // until recovery takes it back: the unit is backed out either way.
  static_cast<void>(backout(c));
  if (!gone.ok()) {
    noteSystemFailure("sync", c.qm.path(), gone);
    return failed(MQRC_RESOURCE_PROBLEM);
  }
  return failed(MQRC_BACKED_OUT);
}

mqi::CallResult commit(Connection& c) {
  if (c.puts.empty() && c.claims.empty()) return {};
  UnitRecord record;
  std::vector<const QueueState*> putQueues;
  for (const PendingPut& p : c.puts) {
    record.persistent = record.persistent || p.persistent;
    record.entries.push_back({UnitEntry::Kind::Publish, p.queue->name, p.name});
    if (p.persistent && std::find(putQueues.begin(), putQueues.end(), p.queue.get()) == putQueues.end())
      putQueues.push_back(p.queue.get());
  }
  for (const Claim& cl : c.claims) {
    record.persistent = record.persistent || cl.persistent;
    record.entries.push_back({UnitEntry::Kind::Remove, cl.queue->name, cl.name});
  }
  // The persistent puts' data is on the disk before the record that
  // publishes them.
  fs::Status s = syncFileSystems(putQueues);
  if (!s.ok()) {
    // No record was made: nothing of the unit will appear, whether the
    // take-back finishes now or recovery finishes it (as above).
    static_cast<void>(backout(c));
    return failed(MQRC_BACKED_OUT);
  }
  const std::string name = recordName(c.owner, ++c.units);
  bool made = false;
  s = writeRecord(c.qm, name, record, made);
  if (!s.ok()) return abandonRecord(c, name, record.persistent, made);
  // Committed: the unit is finished now, or at the next call, or by
  // recovery.
  c.puts.clear();
  c.claims.clear();
  s = carryOut(c.qm, c.owner, record, c.queues);
  if (s.ok()) s = fs::removeFileAt(c.qm, name);
  if (!s.ok()) c.unfinished.push_back(name);
  return {};
}

mqi::CallResult backout(Connection& c) {
  fs::Status why;
  for (PendingPut& p : c.puts) {
    QueueState& q = *p.queue;
    why = fs::firstFailure(why, fs::removeFileAt(workDirOf(q, c.owner), p.name));
  }
  for (Claim& cl : c.claims) {
    QueueState& q = *cl.queue;
    // A claim that cannot be given back stays in the work directory, out
    // of sight, until recovery takes it after this connection has ended.
    fs::Status s = giveBack(q, workDirOf(q, c.owner), cl.name, hiddenName('s'));
    if (!s.ok()) noteSystemFailure("give back", q.path(cl.name), s);
    why = fs::firstFailure(why, s);
  }
  c.puts.clear();
  c.claims.clear();
  return why.ok() ? mqi::CallResult{} : failed(MQRC_RESOURCE_PROBLEM);
}

ObjectState* objectOf(Connection& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  return it == c.objects.end() ? nullptr : &it->second;
}

}  // namespace cap::localqm
