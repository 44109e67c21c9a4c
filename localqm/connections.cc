#include "localqm/connections.h"

#include <set>

#include "localqm/ids.h"
#include "localqm/local_qm.h"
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

bool heldByThisProcess(MQHCONN h) {
  std::lock_guard<std::mutex> g(g_tableMu);
  auto it = g_connections.find(h);
  return it != g_connections.end() && it->second->pid == fs::processId();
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
  settle(*conn_);
}

Result connect(MQCHAR* qmName, bool shared, bool noBlock, MQHCONN* hconn) {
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
  if (!fs::isDirectory(c->qmDir)) return failed(MQRC_Q_MGR_NOT_AVAILABLE);
  c->shared = shared;
  c->noBlock = noBlock;
  c->thread = std::this_thread::get_id();
  c->pid = fs::processId();
  c->owner = newOwnerToken();
  // The lock file is locked under a hidden name and only then given its
  // own: a lock file that can be seen under its name is held while its
  // connection lives.
  std::string owners = c->qmDir + "/.owners";
  c->ownerPath = owners + "/" + c->owner;
  std::string hidden = owners + "/." + c->owner;
  if (!fs::makeDirectory(owners).ok()) return failed(MQRC_Q_MGR_NOT_AVAILABLE);
  if (!fs::openLockFile(hidden, c->ownerLock).ok() || !fs::tryLock(c->ownerLock) ||
      !fs::renameReplace(hidden, c->ownerPath).ok()) {
    fs::removeFile(hidden).ignore();  // a hidden lock file left is never taken for a live one
    return failed(MQRC_RESOURCE_PROBLEM);
  }
  pruneOwners(owners, c->owner);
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

Result disconnect(Connection& c, MQHCONN h) {
  Result r = commit(c);
  settle(c);
  c.objects.clear();
  // A work directory that is not empty (a commit not yet carried out, a
  // claim that could not be given back) stays for recovery, which takes it
  // once the lock below is gone.
  for (auto& [name, q] : c.queues)
    if (q->workDirReady) fs::removeDirectory(c.workDir(*q)).ignore();
  c.queues.clear();
  fs::removeFile(c.ownerPath).ignore();  // a lock file left behind is pruned by the next connection
  c.ownerLock.close().ignore();
  c.closed = true;
  {
    std::lock_guard<std::mutex> g(g_tableMu);
    g_connections.erase(h);
  }
  if (t_threadConnection == h) t_threadConnection = 0;
  return r.cc == MQCC_OK ? r : warning(MQRC_BACKED_OUT);
}

void settle(Connection& c) {
  for (auto it = c.delivered.begin(); it != c.delivered.end();)
    it = fs::removeFile(*it).ok() ? c.delivered.erase(it) : std::next(it);
  for (auto it = c.unfinished.begin(); it != c.unfinished.end();) {
    UnitRecord record;
    fs::Status s = readRecord(*it, record);
    if (s.ok()) s = carryOut(c.qmDir, c.owner, record, c.queues);
    if (s.ok()) s = fs::removeFile(*it);
    it = s.ok() || s.missing() ? c.unfinished.erase(it) : std::next(it);
  }
}

Result commit(Connection& c) {
  if (c.puts.empty() && c.claims.empty()) return {};
  UnitRecord record;
  std::set<std::string> putDirs;
  for (const PendingPut& p : c.puts) {
    record.persistent = record.persistent || p.persistent;
    record.entries.push_back({UnitEntry::Kind::Publish, p.queue->name, p.tempPath.substr(p.tempPath.rfind('/') + 1)});
    if (p.persistent) putDirs.insert(p.queue->dir);
  }
  for (const Claim& cl : c.claims) {
    record.persistent = record.persistent || cl.persistent;
    record.entries.push_back({UnitEntry::Kind::Remove, cl.queue->name, cl.name});
  }
  // The persistent puts' data is on the disk before the record that
  // publishes them.
  fs::Status s = syncFileSystems(putDirs);
  const std::string path = c.qmDir + "/" + recordName(c.owner, ++c.units);
  if (s.ok()) s = writeRecord(path, record);
  // A record that is not durable is taken back with its unit, unless it
  // cannot be removed: then the unit goes on to its end.
  if (!s.ok() && fs::removeFile(path).ok()) {
    backout(c);
    return failed(MQRC_BACKED_OUT);
  }
  // Committed: the unit is finished now, or at the next call, or by
  // recovery.
  c.puts.clear();
  c.claims.clear();
  s = carryOut(c.qmDir, c.owner, record, c.queues);
  if (s.ok()) s = fs::removeFile(path);
  if (!s.ok()) c.unfinished.push_back(path);
  return {};
}

Result backout(Connection& c) {
  bool ok = true;
  for (PendingPut& p : c.puts) ok = fs::removeFile(p.tempPath).ok() && ok;
  for (Claim& cl : c.claims) {
    QueueState& q = *cl.queue;
    // A claim that cannot be given back stays in the work directory, out
    // of sight, until recovery takes it after this connection has ended.
    ok = giveBack(q, c.workDir(q) + "/" + cl.name, cl.name, hiddenPath(q, c.owner, 's')).ok() && ok;
  }
  c.puts.clear();
  c.claims.clear();
  return ok ? Result{} : failed(MQRC_RESOURCE_PROBLEM);
}

ObjectState* objectOf(Connection& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  return it == c.objects.end() ? nullptr : &it->second;
}

}  // namespace cap::localqm
