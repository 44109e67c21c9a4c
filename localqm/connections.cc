#include "localqm/connections.h"

#include <set>

#include "localqm/ids.h"
#include "localqm/local_qm.h"
#include "platform/platform.h"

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
  }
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
  if (!fs::makeDirectory(owners)) return failed(MQRC_Q_MGR_NOT_AVAILABLE);
  c->ownerLock = fs::FileHandle(fs::openLockFile(hidden));
  if (!fs::tryLock(c->ownerLock) || !fs::renameReplace(hidden, c->ownerPath)) {
    fs::removeFile(hidden);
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
  c.objects.clear();
  for (auto& [name, q] : c.queues)
    if (q->workDirReady) fs::removeDirectory(c.workDir(*q));
  c.queues.clear();
  fs::removeFile(c.ownerPath);
  c.ownerLock.close();
  c.closed = true;
  {
    std::lock_guard<std::mutex> g(g_tableMu);
    g_connections.erase(h);
  }
  if (t_threadConnection == h) t_threadConnection = 0;
  return r.cc == MQCC_OK ? r : warning(MQRC_BACKED_OUT);
}

Result commit(Connection& c) {
  bool ok = true;
  // The persistent messages of the unit of work are written out with one
  // sync of each file system they lie on, before any of them is renamed
  // into its queue; the queue directories are synced after.
  std::set<std::string> syncDirs;
  for (PendingPut& p : c.puts)
    if (p.persistent && syncDirs.insert(p.queue->dir).second) ok = fs::syncFileSystem(p.queue->dir) && ok;
  if (!ok) {
    backout(c);
    return failed(MQRC_BACKED_OUT);
  }
  for (PendingPut& p : c.puts) {
    ok = publish(*p.queue, p.tempPath) && ok;
  }
  for (const std::string& d : syncDirs) ok = fs::syncDirectory(d) && ok;
  for (Claim& cl : c.claims) fs::removeFile(c.workDir(*cl.queue) + "/" + cl.name);
  c.puts.clear();
  c.claims.clear();
  return ok ? Result{} : failed(MQRC_RESOURCE_PROBLEM);
}

void backout(Connection& c) {
  for (PendingPut& p : c.puts) fs::removeFile(p.tempPath);
  for (Claim& cl : c.claims) {
    std::string path = c.workDir(*cl.queue) + "/" + cl.name;
    raiseBackoutCount(path, scratchPath(*cl.queue, c.owner));
    restore(*cl.queue, path, cl.name);
  }
  c.puts.clear();
  c.claims.clear();
}

ObjectState* objectOf(Connection& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  return it == c.objects.end() ? nullptr : &it->second;
}

}  // namespace cap::localqm
