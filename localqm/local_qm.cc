// The local queue manager: the MQ calls served from plain directories.
//
// A queue is a directory; a message is a file in the capture-file format
// (an MQMD and the body, or the body alone). Names beginning with "." are
// not messages. Messages are got in the byte order of their names.
//
// - A put writes a hidden file in the connection's work directory of the
//   queue (".w<owner>"), syncs it when the message is persistent, and
//   renames it into the queue under the next generated name (taken under
//   the queue's ".seq" lock, so that it sorts after every name generated
//   before). Under syncpoint the rename waits for MQCMIT.
// - A get claims its file by renaming it into the connection's work
//   directory: two getters never get one message. Outside syncpoint the
//   claimed file is removed at once; under syncpoint it waits for MQCMIT
//   (removed) or MQBACK (renamed back under its own name, BackoutCount
//   raised).
// - Each connection holds an flock on its lock file ".owners/<owner>" of
//   the queue manager directory. An MQOPEN takes back the work directories
//   of owners whose lock is free (a process that died): claimed messages go
//   back to the queue with BackoutCount raised, uncommitted puts are
//   removed.
// - The names of a queue are kept per connection in a sorted set, brought
//   up to date from a directory watch (inotify), which also wakes a get
//   that waits.
#include "localqm/local_qm.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "capture/capture_file.h"
#include "mq/mqmd.h"
#include "platform/platform.h"
#include "platform/queue_files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

// A message file larger than the largest MQ message is not a message.
constexpr std::size_t kMaxMessageLength = 100 * 1024 * 1024;
constexpr std::size_t kNameLength = 48;
// How often a waiting get looks at a queue it cannot watch.
constexpr int kPollMilliseconds = 10;

// ---------------------------------------------------------------------------
// Reading and writing the caller's structures: never a byte beyond the
// length its Version gives.

struct Result {
  MQLONG cc = MQCC_OK;
  MQLONG rc = MQRC_NONE;
};
Result failed(MQLONG reason) { return {MQCC_FAILED, reason}; }
Result warning(MQLONG reason) { return {MQCC_WARNING, reason}; }

void report(const Result& r, MQLONG* cc, MQLONG* rc) {
  if (cc) *cc = r.cc;
  if (rc) *rc = r.rc;
}

// A structure read from the caller: the bytes its Version covers, the rest
// of the full structure zero.
template <typename S>
struct Passed {
  S value{};
  std::size_t length = 0;  // how many bytes the caller passed
};

template <typename S>
std::optional<Passed<S>> readStruct(const void* p, const char* id, const std::size_t* lengths, int versions) {
  if (!p) return std::nullopt;
  std::uint8_t head[8];
  std::memcpy(head, p, sizeof head);
  if (std::memcmp(head, id, 4) != 0) return std::nullopt;
  std::int32_t version;
  std::memcpy(&version, head + 4, 4);
  if (version < 1) return std::nullopt;
  Passed<S> s;
  // A version newer than the newest known passes at least the newest one.
  s.length = lengths[std::min(version, versions) - 1];
  std::memcpy(&s.value, p, s.length);
  return s;
}

constexpr std::size_t kOdLengths[] = {MQOD_LENGTH_1, MQOD_LENGTH_2, MQOD_LENGTH_3, MQOD_LENGTH_4};
constexpr std::size_t kMdLengths[] = {MQMD_LENGTH_1, MQMD_LENGTH_2};
constexpr std::size_t kGmoLengths[] = {MQGMO_LENGTH_1, MQGMO_LENGTH_2, MQGMO_LENGTH_3, MQGMO_LENGTH_4};
constexpr std::size_t kPmoLengths[] = {MQPMO_LENGTH_1, MQPMO_LENGTH_2, MQPMO_LENGTH_3};
constexpr std::size_t kCnoLengths[] = {MQCNO_LENGTH_1};

// Writes `size` bytes at `offset` of the caller's structure when its
// passed length covers them.
void writeField(void* p, std::size_t passed, std::size_t offset, const void* data, std::size_t size) {
  if (p && offset + size <= passed) std::memcpy(static_cast<std::uint8_t*>(p) + offset, data, size);
}

// An MQ name: up to 48 characters, ended by a zero byte or trailing blanks.
std::string mqName(const MQCHAR* field) {
  if (!field) return std::string();
  std::size_t n = 0;
  while (n < kNameLength && field[n] != '\0') ++n;
  std::string s(field, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void blankName(MQCHAR* out, const std::string& name) {
  std::memset(out, ' ', kNameLength);
  std::memcpy(out, name.data(), std::min(name.size(), kNameLength));
}

// A queue or queue manager name that can be a directory name.
bool usableAsDirectory(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

bool allZero(ByteView bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes.at(i)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Process-wide facts.

std::atomic<std::uint64_t> g_counter{0};

std::string hex(std::uint64_t v, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

// A token no other connection of any process has had.
std::string newOwnerToken() {
  return hex(static_cast<std::uint64_t>(fs::processId()), 8) +
         hex(static_cast<std::uint64_t>(fs::wallClockNanoseconds()), 16) + hex(++g_counter, 6);
}

// 24 unique bytes: "LQM ", the process id, the wall clock, a counter.
void newId(std::uint8_t* out) {
  std::memcpy(out, "LQM ", 4);
  std::uint32_t pid = static_cast<std::uint32_t>(fs::processId());
  std::uint64_t ns = static_cast<std::uint64_t>(fs::wallClockNanoseconds());
  std::uint64_t count = ++g_counter;
  std::memcpy(out + 4, &pid, 4);
  std::memcpy(out + 8, &ns, 8);
  std::memcpy(out + 16, &count, 8);
}

const std::string& userIdentifier() {
  static const std::string user = fs::effectiveUserName();
  return user;
}

const std::string& applicationName() {
  static const std::string name = fs::programName();
  return name;
}

// ---------------------------------------------------------------------------
// Connections and their queues.

struct QueueState {
  std::string name;
  std::string dir;
  int watch = -1;
  std::set<std::string> names;  // the message names in the directory
  bool stale = true;            // to be listed again
  bool workDirReady = false;
  fs::FileHandle seq;           // ".seq": the name counter and put lock
};

struct ObjectState {
  std::shared_ptr<QueueState> queue;
  MQLONG options = 0;
  std::optional<std::string> cursor;  // where BROWSE_NEXT goes on from
  // The message under the cursor when it is not the one at the cursor: a
  // browsed message that did not fit. BROWSE_NEXT offers it again (the
  // cursor stays before it); the under-cursor options take it.
  std::optional<std::string> unfit;
};

struct Claim {
  std::shared_ptr<QueueState> queue;
  std::string name;
};

struct PendingPut {
  std::shared_ptr<QueueState> queue;
  std::string tempPath;
  bool persistent = false;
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
  std::string owner;
  std::string ownerPath;
  fs::FileHandle ownerLock;
  fs::DirectoryWatch watch;
  std::map<std::string, std::shared_ptr<QueueState>> queues;  // by queue name
  std::map<MQHOBJ, ObjectState> objects;
  MQHOBJ nextObject = 1;
  std::vector<Claim> claims;
  std::vector<PendingPut> puts;

  std::string workDir(const QueueState& q) const { return q.dir + "/.w" + owner; }
};

std::mutex g_tableMu;
std::map<MQHCONN, std::shared_ptr<Connection>> g_connections;
MQHCONN g_nextHandle = 1;
thread_local MQHCONN t_threadConnection = 0;

// The connection behind a handle, locked for one call.
class Call {
 public:
  Call(MQHCONN h) {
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
  bool ok() const { return conn_ != nullptr; }
  Result result() const { return result_; }
  Connection& conn() { return *conn_; }

 private:
  Result result_;
  std::shared_ptr<Connection> conn_;
  std::unique_lock<std::mutex> lock_;
};

// ---------------------------------------------------------------------------
// Message files.

struct MessageFile {
  std::vector<std::uint8_t> bytes;
  CaptureParts parts;
};

enum class Load { Ok, Missing, Unusable };

// Reads a message file, bounded; splits it into descriptor and body.
Load loadMessage(const std::string& path, MessageFile& out, fs::FileHandle* keep = nullptr) {
  bool missing = false;
  fs::FileHandle file = fs::openRegularForReading(path, &missing);
  if (!file.valid()) return missing ? Load::Missing : Load::Unusable;
  if (fs::readAtMost(file, kMaxMessageLength, out.bytes) != fs::ReadResult::Ok) return Load::Unusable;
  out.parts = splitCapture(MutableBytes(out.bytes.data(), out.bytes.size()));
  if (keep) *keep = std::move(file);
  return Load::Ok;
}

// Raises the BackoutCount of a message file that nobody else can see. A
// file without a descriptor is given the default one.
void raiseBackoutCount(const std::string& path, const std::string& scratch) {
  fs::FileHandle file = fs::openRegularForUpdate(path);
  if (!file.valid()) return;
  std::uint8_t head[kMqmdLength];
  long n = fs::readAt(file, 0, head, sizeof head);
  ByteView view(head, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (view.startsWith("MD") && view.size() == kMqmdLength) {
    const MdField& backout = mdField("BackoutCount");
    std::uint32_t count = view.u32le(backout.offset) + 1;
    std::uint8_t le[4] = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                          static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
    fs::writeAt(file, backout.offset, ByteView(le, 4));
    return;
  }
  std::vector<std::uint8_t> body;
  if (fs::readAtMost(file, kMaxMessageLength, body) != fs::ReadResult::Ok) return;
  file.close();
  Mqmd d = defaultDescriptor();
  mdSetInt(d, mdField("BackoutCount"), 1);
  fs::FileHandle out = fs::createNewFile(scratch);
  if (!out.valid()) return;
  bool ok = fs::writeAll(out, mdView(d)) && fs::writeAll(out, ByteView(body.data(), body.size()));
  ok = out.close() && ok;
  if (ok && fs::renameReplace(scratch, path)) return;
  fs::removeFile(scratch);
}

// ---------------------------------------------------------------------------
// Queue directories.

bool ensureWorkDir(Connection& c, QueueState& q) {
  if (!q.workDirReady) q.workDirReady = fs::makeDirectory(c.workDir(q));
  return q.workDirReady;
}

std::string scratchPath(Connection& c, QueueState& q) { return c.workDir(q) + "/.s" + hex(++g_counter, 12); }

// Renames a file into the queue under the next generated name: a name
// that sorts after every name generated before for this queue.
bool publish(QueueState& q, const std::string& from) {
  if (!q.seq.valid()) q.seq = fs::openOrCreate(q.dir + "/.seq");
  bool locked = fs::lockWait(q.seq);
  std::uint8_t raw[8] = {};
  std::uint64_t last = 0;
  if (locked && fs::readAt(q.seq, 0, raw, 8) == 8) last = ByteView(raw, 8).u64le(0);
  // The wall clock in microseconds keeps names growing even when the
  // counter file is lost; the counter keeps them growing when the clock
  // steps back.
  std::uint64_t next = std::max(last + 1, static_cast<std::uint64_t>(fs::wallClockNanoseconds() / 1000));
  bool ok = false;
  for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
    std::string digits = std::to_string(next);
    std::string name = std::string(20 - std::min<std::size_t>(20, digits.size()), '0') + digits + ".CAP";
    fs::RenameResult r = fs::renameNoReplace(from, q.dir + "/" + name);
    if (r == fs::RenameResult::TargetExists) continue;
    ok = r == fs::RenameResult::Ok;
    break;
  }
  if (locked) {
    for (int i = 0; i < 8; ++i) raw[i] = static_cast<std::uint8_t>(next >> (8 * i));
    fs::writeAt(q.seq, 0, ByteView(raw, 8));
    fs::unlock(q.seq);
  }
  return ok;
}

// Puts a claimed file back under its own name (or, when that name was
// taken meanwhile, under a new one).
void restore(QueueState& q, const std::string& from, const std::string& name) {
  fs::RenameResult r = fs::renameNoReplace(from, q.dir + "/" + name);
  if (r == fs::RenameResult::TargetExists) publish(q, from);
}

// Takes back what connections that are gone left in this queue.
void recoverDeadOwners(Connection& c, QueueState& q) {
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(q.dir, entries)) return;
  for (const fs::DirEntry& e : entries) {
    if (!e.isDirectory || e.name.size() < 3 || e.name.compare(0, 2, ".w") != 0) continue;
    std::string token = e.name.substr(2);
    if (token == c.owner || token.find('/') != std::string::npos) continue;
    std::string ownerPath = c.qmDir + "/.owners/" + token;
    bool missing = false;
    fs::FileHandle ownerLock = fs::openRegularForReading(ownerPath, &missing);
    if (ownerLock.valid() && !fs::tryLock(ownerLock)) continue;  // alive
    if (!ownerLock.valid() && !missing) continue;                  // cannot tell: leave it
    if (!ensureWorkDir(c, q)) return;
    std::string deadDir = q.dir + "/" + e.name;
    std::vector<fs::DirEntry> files;
    fs::listDirectory(deadDir, files);
    for (const fs::DirEntry& f : files) {
      std::string from = deadDir + "/" + f.name;
      if (f.isDirectory) continue;
      if (f.name[0] == '.') {  // a put that was never committed
        fs::removeFile(from);
        continue;
      }
      // Moved into this connection's own work directory first, so that
      // one recoverer alone raises the count.
      std::string mine = c.workDir(q) + "/" + f.name;
      if (fs::renameNoReplace(from, mine) != fs::RenameResult::Ok) continue;
      raiseBackoutCount(mine, scratchPath(c, q));
      restore(q, mine, f.name);
    }
    if (fs::removeDirectory(deadDir) && ownerLock.valid()) fs::removeFile(ownerPath);
  }
}

// Brings the connection's name sets up to date with the directory watch.
void refresh(Connection& c) {
  std::vector<fs::DirectoryWatch::Event> events;
  c.watch.take(events);
  for (const auto& e : events) {
    for (auto& [name, q] : c.queues) {
      if (e.lost && (e.watch == q->watch || e.watch < 0)) q->stale = true;
      if (e.watch != q->watch || e.name.empty() || e.name[0] == '.' || e.directory) continue;
      if (e.arrived) q->names.insert(e.name);
      if (e.left) q->names.erase(e.name);
    }
  }
  for (auto& [name, q] : c.queues) {
    if (q->watch < 0) q->stale = true;
    if (!q->stale) continue;
    std::vector<fs::DirEntry> entries;
    q->names.clear();
    if (fs::listDirectory(q->dir, entries))
      for (const fs::DirEntry& e : entries)
        if (!e.isDirectory && e.name[0] != '.') q->names.insert(e.name);
    q->stale = false;
  }
}

// ---------------------------------------------------------------------------
// The calls.

std::string rootFromEnvironment() {
  if (auto root = fs::exactEnvironmentValue("SIPHON_QM_ROOT"); root && !root->empty()) return *root;
  if (auto data = fs::exactEnvironmentValue("XDG_DATA_HOME"); data && !data->empty() && (*data)[0] == '/')
    return *data + "/siphon-qm";
  std::string home = fs::homeDirectory();
  return (home.empty() ? std::string(".") : home + "/.local/share") + "/siphon-qm";
}

// Removes the lock files of connections that are gone. A lock file is
// given its visible name only once it is locked, so a visible one that can
// be locked belongs to no live connection; what such a connection left in
// a queue is still taken back at the queue's next open (a work directory
// without its owner's lock file is an orphan).
void pruneOwners(const std::string& owners, const std::string& self) {
  std::vector<fs::DirEntry> entries;
  if (!fs::listDirectory(owners, entries)) return;
  for (const fs::DirEntry& e : entries) {
    if (e.isDirectory || e.name[0] == '.' || e.name == self) continue;
    std::string path = owners + "/" + e.name;
    fs::FileHandle lock = fs::openRegularForReading(path);
    if (lock.valid() && fs::tryLock(lock)) fs::removeFile(path);
  }
}

bool heldByThisProcess(MQHCONN h) {
  std::lock_guard<std::mutex> g(g_tableMu);
  auto it = g_connections.find(h);
  return it != g_connections.end() && it->second->pid == fs::processId();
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
  c->qmDir = rootDirectory() + "/" + name;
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

void backout(Connection& c);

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
    raiseBackoutCount(path, scratchPath(c, *cl.queue));
    restore(*cl.queue, path, cl.name);
  }
  c.puts.clear();
  c.claims.clear();
}

Result openObject(Connection& c, void* odp, MQLONG options, MQHOBJ* hobj) {
  auto od = readStruct<MQOD>(odp, MQOD_STRUC_ID, kOdLengths, 4);
  if (!od) return failed(MQRC_OD_ERROR);
  if (od->value.ObjectType != MQOT_Q) return failed(MQRC_OBJECT_TYPE_ERROR);
  MQLONG inputs = options & (MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE);
  if (inputs & (inputs - 1)) return failed(MQRC_OPTIONS_ERROR);
  if (!(options & (MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE | MQOO_BROWSE | MQOO_OUTPUT |
                   MQOO_INQUIRE)))
    return failed(MQRC_OPTIONS_ERROR);
  std::string qm = mqName(od->value.ObjectQMgrName);
  if (!qm.empty() && qm != c.qmName) return failed(MQRC_UNKNOWN_REMOTE_Q_MGR);
  std::string name = mqName(od->value.ObjectName);
  if (!usableAsDirectory(name)) return failed(MQRC_UNKNOWN_OBJECT_NAME);
  std::string dir = c.qmDir + "/" + name;
  if (!fs::isDirectory(dir)) return failed(MQRC_UNKNOWN_OBJECT_NAME);
  std::shared_ptr<QueueState>& q = c.queues[name];
  if (!q) {
    q = std::make_shared<QueueState>();
    q->name = name;
    q->dir = dir;
    q->watch = c.watch.add(dir);
  }
  // The name set of a queue this connection opened before is kept up to
  // date by the watch; what the recovery puts back arrives through it too.
  recoverDeadOwners(c, *q);
  MQHOBJ h = c.nextObject++;
  c.objects[h] = ObjectState{q, options, std::nullopt, std::nullopt};
  *hobj = h;
  if (od->length >= MQOD_LENGTH_3) {
    MQCHAR resolved[kNameLength];
    blankName(resolved, name);
    writeField(odp, od->length, offsetof(MQOD, ResolvedQName), resolved, kNameLength);
    blankName(resolved, c.qmName);
    writeField(odp, od->length, offsetof(MQOD, ResolvedQMgrName), resolved, kNameLength);
  }
  if (od->length >= MQOD_LENGTH_4) {
    MQLONG type = MQOT_Q;
    writeField(odp, od->length, offsetof(MQOD, ResolvedType), &type, sizeof type);
  }
  return {};
}

void fillText(Mqmd& d, const MdField& f, const std::string& text, char pad) {
  for (std::uint32_t i = 0; i < f.width; ++i)
    d[f.offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
}

std::string twoDigits(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

Result putMessage(Connection& c, ObjectState& obj, void* mdp, void* pmop, MQLONG length, void* buffer) {
  if (!(obj.options & MQOO_OUTPUT)) return failed(MQRC_NOT_OPEN_FOR_OUTPUT);
  auto mdIn = readStruct<MQMD>(mdp, MQMD_STRUC_ID, kMdLengths, 2);
  if (!mdIn) return failed(MQRC_MD_ERROR);
  auto pmo = readStruct<MQPMO>(pmop, MQPMO_STRUC_ID, kPmoLengths, 3);
  if (!pmo) return failed(MQRC_PMO_ERROR);
  if (length < 0) return failed(MQRC_BUFFER_LENGTH_ERROR);
  if (length > 0 && !buffer) return failed(MQRC_BUFFER_ERROR);
  MQLONG o = pmo->value.Options;
  if ((o & MQPMO_SYNCPOINT) && (o & MQPMO_NO_SYNCPOINT)) return failed(MQRC_OPTIONS_ERROR);
  MQLONG contextOptions = o & (MQPMO_DEFAULT_CONTEXT | MQPMO_NO_CONTEXT | MQPMO_SET_IDENTITY_CONTEXT |
                               MQPMO_SET_ALL_CONTEXT | MQPMO_PASS_IDENTITY_CONTEXT | MQPMO_PASS_ALL_CONTEXT);
  if (contextOptions & (contextOptions - 1)) return failed(MQRC_OPTIONS_ERROR);
  if (contextOptions & (MQPMO_PASS_IDENTITY_CONTEXT | MQPMO_PASS_ALL_CONTEXT)) return failed(MQRC_OPTIONS_ERROR);
  bool keepAll = contextOptions == MQPMO_SET_ALL_CONTEXT;
  bool keepIdentity = contextOptions == MQPMO_SET_IDENTITY_CONTEXT;
  if (keepAll && !(obj.options & MQOO_SET_ALL_CONTEXT)) return failed(MQRC_OPTIONS_ERROR);
  if (keepIdentity && !(obj.options & (MQOO_SET_IDENTITY_CONTEXT | MQOO_SET_ALL_CONTEXT)))
    return failed(MQRC_OPTIONS_ERROR);

  // The stored descriptor: the caller's fields, the queue manager's
  // choices, always the full version 2 layout.
  Mqmd d = defaultDescriptor();
  const std::uint8_t* callerBytes = reinterpret_cast<const std::uint8_t*>(&mdIn->value);
  ByteView(callerBytes, mdIn->length).copyTo(d.data(), mdIn->length);
  mdSetChars(d, md::StrucId, "MD  ");
  mdSetInt(d, md::Version, MQMD_VERSION_2);
  mdSetInt(d, mdField("BackoutCount"), 0);
  if (mdInt(d, md::Priority) == MQPRI_PRIORITY_AS_Q_DEF) mdSetInt(d, md::Priority, 0);
  if (mdInt(d, md::Persistence) == MQPER_PERSISTENCE_AS_Q_DEF) mdSetInt(d, md::Persistence, MQPER_NOT_PERSISTENT);
  if ((o & MQPMO_NEW_MSG_ID) || allZero(mdBytes(d, md::MsgId))) {
    newId(d.data() + md::MsgId.offset);
    writeField(mdp, mdIn->length, md::MsgId.offset, d.data() + md::MsgId.offset, md::MsgId.width);
  }
  if (o & MQPMO_NEW_CORREL_ID) {
    newId(d.data() + md::CorrelId.offset);
    writeField(mdp, mdIn->length, md::CorrelId.offset, d.data() + md::CorrelId.offset, md::CorrelId.width);
  }
  if (!keepAll) {
    bool none = contextOptions == MQPMO_NO_CONTEXT;
    if (!keepIdentity) {
      fillText(d, mdField("UserIdentifier"), none ? std::string() : userIdentifier(), ' ');
      fillText(d, mdField("AccountingToken"), std::string(), '\0');
      fillText(d, mdField("ApplIdentityData"), std::string(), ' ');
    }
    mdSetInt(d, md::PutApplType, none ? MQAT_NO_CONTEXT : MQAT_UNIX);
    fillText(d, mdField("PutApplName"), none ? std::string() : applicationName(), ' ');
    if (none) {
      fillText(d, mdField("PutDate"), std::string(), ' ');
      fillText(d, mdField("PutTime"), std::string(), ' ');
    } else {
      fs::UtcNow t = fs::utcNow();
      fillText(d, mdField("PutDate"), std::to_string(t.year) + twoDigits(t.month) + twoDigits(t.day), ' ');
      fillText(d, mdField("PutTime"), twoDigits(t.hour) + twoDigits(t.minute) + twoDigits(t.second) + twoDigits(t.hundredths),
               ' ');
    }
    fillText(d, mdField("ApplOriginData"), std::string(), ' ');
    // The context the queue manager set is returned in the caller's MQMD.
    const MdField& first = mdField("UserIdentifier");
    const MdField& last = mdField("ApplOriginData");
    writeField(mdp, mdIn->length, first.offset, d.data() + first.offset, last.offset + last.width - first.offset);
  }
  bool persistent = mdInt(d, md::Persistence) == MQPER_PERSISTENT;

  QueueState& q = *obj.queue;
  if (!ensureWorkDir(c, q)) return failed(MQRC_RESOURCE_PROBLEM);
  std::string temp = c.workDir(q) + "/.p" + hex(++g_counter, 12);
  fs::FileHandle file = fs::createNewFile(temp);
  if (!file.valid()) return failed(MQRC_RESOURCE_PROBLEM);
  ByteView body(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length));
  bool ok = fs::writeAll(file, mdView(d)) && fs::writeAll(file, body);
  // A persistent put outside syncpoint is synced now; under syncpoint the
  // commit syncs the whole batch at once.
  bool syncpoint = (o & MQPMO_SYNCPOINT) != 0;
  if (ok && persistent && !syncpoint) ok = fs::syncFile(file);
  ok = file.close() && ok;
  if (!ok) {
    fs::removeFile(temp);
    return failed(MQRC_RESOURCE_PROBLEM);
  }
  if (syncpoint) {
    c.puts.push_back({obj.queue, temp, persistent});
  } else if (!publish(q, temp) || (persistent && !fs::syncDirectory(q.dir))) {
    fs::removeFile(temp);
    return failed(MQRC_RESOURCE_PROBLEM);
  }
  MQCHAR resolved[kNameLength];
  blankName(resolved, q.name);
  writeField(pmop, pmo->length, offsetof(MQPMO, ResolvedQName), resolved, kNameLength);
  blankName(resolved, c.qmName);
  writeField(pmop, pmo->length, offsetof(MQPMO, ResolvedQMgrName), resolved, kNameLength);
  return {};
}

struct GetRequest {
  bool browse = false;
  bool browseFirst = false;
  bool underCursor = false;  // the message under the browse cursor
  bool syncpoint = false;
  bool acceptTruncated = false;
  std::optional<std::array<std::uint8_t, 24>> msgId;
  std::optional<std::array<std::uint8_t, 24>> correlId;
};

bool matches(const GetRequest& r, const Mqmd& d) {
  if (r.msgId && std::memcmp(r.msgId->data(), d.data() + md::MsgId.offset, 24) != 0) return false;
  if (r.correlId && std::memcmp(r.correlId->data(), d.data() + md::CorrelId.offset, 24) != 0) return false;
  return true;
}

// One attempt: the first message that fits the request, claimed unless
// browsed. Fills `out` and tells what was found.
enum class Found { Nothing, Message, Truncated, Failed };

Found findMessage(Connection& c, ObjectState& obj, const GetRequest& r, MQLONG bufferLength, MessageFile& out,
                  std::string& foundName) {
  QueueState& q = *obj.queue;
  std::optional<std::string> after;
  if (r.browse && !r.browseFirst && !r.underCursor) after = obj.cursor;
  auto next = [&](const std::optional<std::string>& from) {
    return from ? q.names.upper_bound(*from) : q.names.begin();
  };
  const std::optional<std::string>& under = obj.unfit ? obj.unfit : obj.cursor;
  if (r.underCursor) {
    if (!under || !q.names.count(*under)) return Found::Nothing;
  }
  std::optional<std::string> position = after;
  for (auto it = r.underCursor ? q.names.find(*under) : next(position); it != q.names.end();
       it = next(position)) {
    std::string name = *it;
    position = name;
    std::string path = q.dir + "/" + name;
    if (!r.browse && !r.msgId && !r.correlId) {
      // A get that takes whatever comes first claims the file before it
      // reads it: the claimed file is this connection's alone.
      if (!ensureWorkDir(c, q)) return Found::Failed;
      std::string claimed = c.workDir(q) + "/" + name;
      fs::RenameResult claim = fs::renameNoReplace(path, claimed);
      if (claim == fs::RenameResult::Failed) return Found::Failed;
      if (claim == fs::RenameResult::SourceMissing) q.names.erase(name);
      if (claim != fs::RenameResult::Ok) {
        if (r.underCursor) return Found::Nothing;
        continue;
      }
      q.names.erase(name);
      if (loadMessage(claimed, out) != Load::Ok) {  // not a message file: put back, passed over
        restore(q, claimed, name);
        if (r.underCursor) return Found::Nothing;
        continue;
      }
      foundName = name;
      bool truncated = out.parts.body.size() > static_cast<std::size_t>(bufferLength);
      if (truncated && !r.acceptTruncated) {  // it stays on the queue
        restore(q, claimed, name);
        return Found::Truncated;
      }
      if (r.syncpoint) {
        c.claims.push_back({obj.queue, name});
      } else {
        fs::removeFile(claimed);
      }
      return truncated ? Found::Truncated : Found::Message;
    }
    // A browse, or a get that matches identifiers, looks at each file in
    // place and claims only the one it takes.
    fs::FileHandle file;
    Load load = loadMessage(path, out, &file);
    if (load == Load::Missing) {
      q.names.erase(name);
      if (r.underCursor) return Found::Nothing;
      continue;
    }
    if (load != Load::Ok || !matches(r, out.parts.md)) {
      if (r.underCursor) return Found::Nothing;
      continue;
    }
    bool truncated = out.parts.body.size() > static_cast<std::size_t>(bufferLength);
    foundName = name;
    if (truncated && !r.acceptTruncated) return Found::Truncated;
    if (r.browse) return truncated ? Found::Truncated : Found::Message;
    if (!ensureWorkDir(c, q)) return Found::Failed;
    std::string claimed = c.workDir(q) + "/" + name;
    fs::RenameResult claim = fs::renameNoReplace(path, claimed);
    if (claim == fs::RenameResult::SourceMissing) {
      q.names.erase(name);
      if (r.underCursor) return Found::Nothing;
      continue;
    }
    if (claim == fs::RenameResult::Failed) return Found::Failed;
    if (claim != fs::RenameResult::Ok) {
      if (r.underCursor) return Found::Nothing;
      continue;
    }
    // The name might have been given to another file between the read
    // and the claim: the claimed file must be the one read.
    if (fs::identityOf(file) != fs::identityOfPath(claimed)) {
      restore(q, claimed, name);
      if (r.underCursor) return Found::Nothing;
      continue;
    }
    q.names.erase(name);
    if (r.syncpoint) {
      c.claims.push_back({obj.queue, name});
    } else {
      fs::removeFile(claimed);
    }
    return truncated ? Found::Truncated : Found::Message;
  }
  return Found::Nothing;
}

Result getMessage(Connection& c, ObjectState& obj, void* mdp, void* gmop, MQLONG bufferLength, void* buffer,
                  MQLONG* dataLength) {
  if (dataLength) *dataLength = 0;
  auto mdIn = readStruct<MQMD>(mdp, MQMD_STRUC_ID, kMdLengths, 2);
  if (!mdIn) return failed(MQRC_MD_ERROR);
  auto gmo = readStruct<MQGMO>(gmop, MQGMO_STRUC_ID, kGmoLengths, 4);
  if (!gmo) return failed(MQRC_GMO_ERROR);
  if (bufferLength < 0) return failed(MQRC_BUFFER_LENGTH_ERROR);
  if (bufferLength > 0 && !buffer) return failed(MQRC_BUFFER_ERROR);
  if (!dataLength) return failed(MQRC_DATA_LENGTH_ERROR);
  MQLONG o = gmo->value.Options;
  GetRequest r;
  bool browseFirst = o & MQGMO_BROWSE_FIRST, browseNext = o & MQGMO_BROWSE_NEXT;
  bool browseUnder = o & MQGMO_BROWSE_MSG_UNDER_CURSOR, getUnder = o & MQGMO_MSG_UNDER_CURSOR;
  if (browseFirst + browseNext + browseUnder + getUnder > 1) return failed(MQRC_OPTIONS_ERROR);
  if ((o & MQGMO_SYNCPOINT) && (o & MQGMO_NO_SYNCPOINT)) return failed(MQRC_OPTIONS_ERROR);
  r.browse = browseFirst || browseNext || browseUnder;
  if (r.browse && (o & MQGMO_SYNCPOINT)) return failed(MQRC_OPTIONS_ERROR);
  r.browseFirst = browseFirst;
  r.underCursor = browseUnder || getUnder;
  r.syncpoint = (o & MQGMO_SYNCPOINT) != 0;
  r.acceptTruncated = (o & MQGMO_ACCEPT_TRUNCATED_MSG) != 0;
  if (r.browse || getUnder) {
    if (!(obj.options & MQOO_BROWSE)) return failed(MQRC_NOT_OPEN_FOR_BROWSE);
  }
  if (!r.browse && !(obj.options & (MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE)))
    return failed(MQRC_NOT_OPEN_FOR_INPUT);
  bool wait = (o & MQGMO_WAIT) != 0;
  MQLONG interval = gmo->value.WaitInterval;
  if (wait && interval < MQWI_UNLIMITED) return failed(MQRC_WAIT_INTERVAL_ERROR);
  // Matching: a version 1 MQGMO matches on every non-zero identifier of the
  // MQMD; a later one only on those its MatchOptions name.
  MQLONG match = gmo->length >= MQGMO_LENGTH_2 ? gmo->value.MatchOptions : (MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID);
  std::array<std::uint8_t, 24> id;
  std::memcpy(id.data(), mdIn->value.MsgId, 24);
  if ((match & MQMO_MATCH_MSG_ID) && !allZero(ByteView(id.data(), 24)) && !r.underCursor) r.msgId = id;
  std::memcpy(id.data(), mdIn->value.CorrelId, 24);
  if ((match & MQMO_MATCH_CORREL_ID) && !allZero(ByteView(id.data(), 24)) && !r.underCursor) r.correlId = id;

  MessageFile message;
  std::string name;
  std::int64_t deadline = wait && interval > 0 ? fs::steadyMilliseconds() + interval : 0;
  Found found = Found::Nothing;
  for (;;) {
    refresh(c);
    found = findMessage(c, obj, r, bufferLength, message, name);
    if (found != Found::Nothing || !wait || interval == 0 || r.underCursor) break;
    int remaining = -1;
    if (interval != MQWI_UNLIMITED) {
      std::int64_t left = deadline - fs::steadyMilliseconds();
      if (left <= 0) break;
      remaining = static_cast<int>(left);
    }
    if (obj.queue->watch < 0) {
      fs::sleepMilliseconds(remaining < 0 || remaining > kPollMilliseconds ? kPollMilliseconds : remaining);
    } else {
      c.watch.wait(remaining);
    }
  }
  if (found == Found::Failed) return failed(MQRC_RESOURCE_PROBLEM);
  if (found == Found::Nothing) return failed(r.underCursor ? MQRC_NO_MSG_UNDER_CURSOR : MQRC_NO_MSG_AVAILABLE);

  // The browse cursor moves onto a browsed message; a message that did
  // not fit stays under it for the retry with a larger buffer.
  bool fitted = found == Found::Message || r.acceptTruncated;
  if (r.browse && fitted) {
    obj.cursor = name;
    obj.unfit.reset();
  } else if (r.browse) {
    obj.unfit = name;
  }
  // A message got from under the cursor leaves the cursor on its place: the
  // next BROWSE_NEXT goes on after it.
  if (getUnder && fitted) {
    obj.cursor = name;
    obj.unfit.reset();
  }

  ByteView stored = mdView(message.parts.md);
  stored.sub(8, mdIn->length - 8).copyTo(static_cast<std::uint8_t*>(mdp) + 8, mdIn->length - 8);
  std::size_t bodyLength = message.parts.body.size();
  std::size_t copied = message.parts.body.view().copyTo(static_cast<std::uint8_t*>(buffer),
                                                        static_cast<std::size_t>(bufferLength));
  *dataLength = static_cast<MQLONG>(bodyLength);
  MQCHAR resolved[kNameLength];
  blankName(resolved, obj.queue->name);
  writeField(gmop, gmo->length, offsetof(MQGMO, ResolvedQName), resolved, kNameLength);
  MQLONG returned = static_cast<MQLONG>(copied);
  writeField(gmop, gmo->length, offsetof(MQGMO, ReturnedLength), &returned, sizeof returned);
  if (found == Found::Truncated)
    return warning(r.acceptTruncated ? MQRC_TRUNCATED_MSG_ACCEPTED : MQRC_TRUNCATED_MSG_FAILED);
  return {};
}

Result closeObject(Connection& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  if (it == c.objects.end()) return failed(MQRC_HOBJ_ERROR);
  c.objects.erase(it);
  return {};
}

ObjectState* objectOf(Connection& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  return it == c.objects.end() ? nullptr : &it->second;
}

}  // namespace

std::string rootDirectory() { return rootFromEnvironment(); }

void conn(MQCHAR* name, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  Result r = connect(name, false, false, &h);
  if (hconn) *hconn = h;
  report(r, cc, rc);
}

void connx(MQCHAR* name, MQCNO* cnop, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  auto cno = readStruct<MQCNO>(cnop, MQCNO_STRUC_ID, kCnoLengths, 1);
  if (!cno) {
    if (hconn) *hconn = MQHC_UNUSABLE_HCONN;
    return report(failed(MQRC_CNO_ERROR), cc, rc);
  }
  MQLONG share = cno->value.Options &
                 (MQCNO_HANDLE_SHARE_NONE | MQCNO_HANDLE_SHARE_BLOCK | MQCNO_HANDLE_SHARE_NO_BLOCK);
  if (share & (share - 1)) {
    if (hconn) *hconn = MQHC_UNUSABLE_HCONN;
    return report(failed(MQRC_OPTIONS_ERROR), cc, rc);
  }
  bool shared = share == MQCNO_HANDLE_SHARE_BLOCK || share == MQCNO_HANDLE_SHARE_NO_BLOCK;
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  Result r = connect(name, shared, share == MQCNO_HANDLE_SHARE_NO_BLOCK, &h);
  if (hconn) *hconn = h;
  report(r, cc, rc);
}

void disc(MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  if (!hconn) return report(failed(MQRC_HCONN_ERROR), cc, rc);
  MQHCONN h = *hconn;
  Call call(h);
  if (!call.ok()) return report(call.result(), cc, rc);
  Connection& c = call.conn();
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
  *hconn = MQHC_UNUSABLE_HCONN;
  report(r.cc == MQCC_OK ? r : warning(MQRC_BACKED_OUT), cc, rc);
}

void open(MQHCONN hconn, void* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* rc) {
  if (hobj) *hobj = MQHO_UNUSABLE_HOBJ;
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  MQHOBJ h = MQHO_UNUSABLE_HOBJ;
  Result r = openObject(call.conn(), od, options, &h);
  if (hobj) *hobj = h;
  report(r, cc, rc);
}

void close(MQHCONN hconn, MQHOBJ* hobj, MQLONG, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  if (!hobj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  Result r = closeObject(call.conn(), *hobj);
  if (r.cc == MQCC_OK) *hobj = MQHO_UNUSABLE_HOBJ;
  report(r, cc, rc);
}

void put(MQHCONN hconn, MQHOBJ hobj, void* md, void* pmo, MQLONG length, void* buffer, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  ObjectState* obj = objectOf(call.conn(), hobj);
  if (!obj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  report(putMessage(call.conn(), *obj, md, pmo, length, buffer), cc, rc);
}

void put1(MQHCONN hconn, void* od, void* md, void* pmop, MQLONG length, void* buffer, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  auto pmo = readStruct<MQPMO>(pmop, MQPMO_STRUC_ID, kPmoLengths, 3);
  if (!pmo) return report(failed(MQRC_PMO_ERROR), cc, rc);
  MQLONG options = MQOO_OUTPUT;
  if (pmo->value.Options & MQPMO_SET_ALL_CONTEXT) options |= MQOO_SET_ALL_CONTEXT;
  if (pmo->value.Options & MQPMO_SET_IDENTITY_CONTEXT) options |= MQOO_SET_IDENTITY_CONTEXT;
  Connection& c = call.conn();
  MQHOBJ h = MQHO_UNUSABLE_HOBJ;
  Result r = openObject(c, od, options, &h);
  if (r.cc == MQCC_FAILED) return report(r, cc, rc);
  r = putMessage(c, c.objects[h], md, pmop, length, buffer);
  closeObject(c, h);
  report(r, cc, rc);
}

void get(MQHCONN hconn, MQHOBJ hobj, void* md, void* gmo, MQLONG length, void* buffer, MQLONG* dataLength,
         MQLONG* cc, MQLONG* rc) {
  if (dataLength) *dataLength = 0;
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  ObjectState* obj = objectOf(call.conn(), hobj);
  if (!obj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  report(getMessage(call.conn(), *obj, md, gmo, length, buffer, dataLength), cc, rc);
}

void cmit(MQHCONN hconn, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  report(commit(call.conn()), cc, rc);
}

void back(MQHCONN hconn, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  backout(call.conn());
  report({}, cc, rc);
}

void inq(MQHCONN hconn, MQHOBJ hobj, MQLONG selectorCount, MQLONG* selectors, MQLONG intCount, MQLONG* ints,
         MQLONG charLength, MQCHAR* chars, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  Connection& c = call.conn();
  ObjectState* obj = objectOf(c, hobj);
  if (!obj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  if (!(obj->options & MQOO_INQUIRE)) return report(failed(MQRC_NOT_OPEN_FOR_INQUIRE), cc, rc);
  if (selectorCount < 0 || (selectorCount > 0 && !selectors)) return report(failed(MQRC_SELECTOR_ERROR), cc, rc);
  for (MQLONG i = 0; i < selectorCount; ++i) {
    MQLONG s = selectors[i];
    if (s != MQIA_CURRENT_Q_DEPTH && s != MQIA_Q_TYPE && s != MQCA_Q_NAME)
      return report(failed(MQRC_SELECTOR_ERROR), cc, rc);
  }
  refresh(c);
  Result r;
  MQLONG nInt = 0, nChar = 0;
  for (MQLONG i = 0; i < selectorCount; ++i) {
    MQLONG s = selectors[i];
    if (s == MQCA_Q_NAME) {
      if (charLength - nChar < static_cast<MQLONG>(kNameLength) || !chars) {
        r = warning(MQRC_CHAR_ATTRS_TOO_SHORT);
        continue;
      }
      blankName(chars + nChar, obj->queue->name);
      nChar += static_cast<MQLONG>(kNameLength);
      continue;
    }
    if (nInt >= intCount || !ints) {
      r = warning(MQRC_INT_ATTR_COUNT_TOO_SMALL);
      continue;
    }
    ints[nInt++] = s == MQIA_Q_TYPE ? MQQT_LOCAL : static_cast<MQLONG>(obj->queue->names.size());
  }
  report(r, cc, rc);
}

void stat(MQHCONN, MQLONG, void*, MQLONG* cc, MQLONG* rc) { report(failed(MQRC_FUNCTION_NOT_SUPPORTED), cc, rc); }

void cb(MQHCONN hconn, MQLONG operation, void*, MQHOBJ, void*, void*, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  report(operation == MQOP_DEREGISTER ? Result{} : failed(MQRC_FUNCTION_NOT_SUPPORTED), cc, rc);
}

void ctl(MQHCONN hconn, MQLONG operation, void*, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  bool accepted = operation == MQOP_SUSPEND || operation == MQOP_RESUME;
  report(accepted ? Result{} : failed(MQRC_FUNCTION_NOT_SUPPORTED), cc, rc);
}

}  // namespace cap::localqm
