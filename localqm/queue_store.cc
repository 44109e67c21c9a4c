// The queue store.
//
// What a crash leaves on disk, step by step. Q is a queue's directory, W
// a connection's work directory in it (Q/.w<owner>), R a unit's commit
// record (QMGR/.u<owner>.<unit>). A kill ends the process after any step;
// a power cut also loses what no sync has written out. Recovery is what
// the next MQOPEN of any queue of the queue manager does for connections
// whose lock is free (their process is gone); see recovery.cc. Persistent
// messages survive a power cut; a unit of non-persistent messages only
// survives a kill, as in MQ. Syncs are made where data must be on the
// disk, and where MQ promises that something lasts: a persistent put once
// MQPUT returns, a unit holding a persistent message once MQCMIT does. The
// order of the other steps is kept by the file system: creates, renames
// and unlinks of one file system reach the disk in the order they were
// made, as the journals of ext4 and XFS keep them, so a power cut leaves
// the steps up to some point at or after the last sync, never a later one
// without an earlier one. A file's bytes written since its last sync may
// be lost, zero-filled to its length or kept in part. That is why no file
// whose bytes were not synced may stand under a name that is delivered
// after a power cut: non-persistent messages are never synced, so their
// names carry a mark (<20 digits>.np.CAP in a queue and as a claim, .nN as
// a put in W), and the first MQCONN after a restart of the machine removes
// every file of that mark before anything is delivered (restart.cc). Each
// sync is made on a descriptor opened before the writes it covers (the
// file written, the folder or file system held open since MQCONN or
// MQOPEN), so that it reports their write-back errors. One machine: the
// boot id tells a restart, which a network file system shared by hosts
// would not.
//
// Every step acts on a name relative to a directory held open (QMGR, Q,
// W, QMGR/.owners), never following a symbolic link: the root, QMGR and Q
// may be links a person made, but no name the queue manager makes is
// reached through one. A name of its own found of the wrong kind (a link,
// a FIFO, a file where a folder belongs) stops the call: a call on a queue
// answers 2101 before its first step; MQCONN answers 2059 and removes its
// new lock file again.
//
// MQCONN (QMGR/.owners made first when missing: empty, it is nothing to
// recover)
//   1 create .owners/.OWNER, lock it  kill: an unlocked hidden name; the
//                                    next connection prunes it
//   2 rename it to .owners/OWNER   the connection is alive while locked
//   (.owners/.recovery, the recoverers' lock, is made by the first
//   recovery when missing.) Nothing in these is data: a power cut that loses them loses only locks
//   of processes the cut ended.
//   3 read the boot id and .boot; when they differ (or .boot is missing),
//     under .owners/.recovery, .boot read again and, still differing:
//     a unlink every marked name in  kill or power cut: the next MQCONN
//       each queue and each W          sees the old id and sweeps again
//       (a queue's folder that
//       cannot be opened or listed
//       fails a)
//     b create .boot.new (0644),     kill: .boot.new is removed by the
//       write the id, sync it          next sweep, which writes it anew
//     c rename it over .boot         power cut before d: the old .boot or
//     d sync QMGR                      the new one, whole (synced at b); the
//                                    new one only with every unlink of a
//                                    before it
//   A .boot that cannot be read refuses MQCONN (2059). When the boot id
//   cannot be read, nothing is removed; then, and when a or b-d fail, the
//   connection names and syncs non-persistent messages as persistent ones
//   (MQPUT 1, 3, 4 and 6, MQCMIT 1 and 4-5), so that no sweep, by the next
//   MQCONN or by another process of this boot, removes them.
//
// Renames that must not replace a name use RENAME_NOREPLACE; a file
// system without it gets a link and an unlink in its place. Killed
// between the two, a put file is in W and Q at once (recovery only
// unlinks it from W, see below), and a claim or a give-back likewise:
// the message is then delivered twice, never lost.
//
// MQPUT outside syncpoint (Q/.seq and W made first when missing: empty,
// they are nothing to recover)
//   1 create W/.pN (.nN            kill: a hidden file in W; recovery
//     non-persistent)                removes it (MQPUT had not returned)
//   2 write descriptor and body
//   3 sync W/.pN (persistent)      power cut: .nN's bytes may be lost;
//                                    the restart's sweep removes it
//   4 rename W/.pN to Q/<next>     the message is on the queue
//     (under the .seq lock; .nN
//     to Q/<next>.np.CAP)
//   5 write the .seq counter       a lost counter costs nothing: the next
//                                    name is also at least the clock, and a
//                                    taken name is never replaced
//   6 sync Q (persistent)          MQPUT returns: the message survives
//   When 6 fails, the message is taken back out (renamed to W as a claim,
//   then unlinked) and MQPUT answers 2102; when a getter took it first,
//   the put stands and MQPUT answers as for any other put.
// MQPUT under syncpoint: steps 1-2; the file waits in W for the unit.
//
// MQGET
//   1 rename Q/NAME to W/NAME      the claim. kill: recovery gives NAME
//                                    back (BackoutCount raised): it is got
//                                    again, never lost
//   A message that does not fit (2080) or a file that is not a message is
//   renamed back to Q/NAME at once; killed before that, recovery gives it
//   back.
//   Outside syncpoint the claim is unlinked at the connection's next call
//   or at MQDISC, never before MQGET has returned: killed in between,
//   recovery gives the message back and it is got twice, never lost.
//   Under syncpoint the claim waits in W for the unit.
//   An expired message that a get or a browse meets is claimed (1) and the
//   claim unlinked at once: killed between, recovery gives it back and the
//   next get or browse that meets it removes it.
//   A claim whose read fails (EIO) is renamed back to Q/NAME at once and
//   MQGET answers 2102; the next get reads it again.
//
// MQCMIT (and MQDISC), see connections.cc and unit_record.cc
//   1 a unit with persistent puts:  kill or power cut: no record; recovery
//     sync the file system of their  takes the unit back (puts removed,
//     queues (their data on the      claims given back). MQCMIT had not
//     disk before a record names     returned
//     them)
//   2 create R                     an incomplete record (no "end" line
//   3 write R: "P queue file" per    counting its entries) is no record:
//     put, "G queue file" per        recovery removes it and takes the
//     claim, "end N"                 unit back
//   4 sync R (persistent)
//   5 sync QMGR (persistent)       R is durable: MQCMIT answers OK from
//                                    here, whatever follows
//   6 rename each W/.pN to Q/<next> kill or power cut: recovery carries R
//   7 unlink each claim W/NAME        forward: the puts still in W are
//                                    published, the claims still in W
//                                    removed
//   8 unlink R                     done (a power cut that keeps R keeps
//                                    6-7 as well, by their order)
//   When 6-8 fail (a full directory), R stays: the connection tries again
//   at its next call and at MQDISC, and recovery finishes it after the
//   process ends.
//   When 1 fails, no R was made: the unit is backed out and MQCMIT answers
//   2003. When 2-5 fail:
//   a unlink R                     the record is gone from here on
//   b sync QMGR (persistent)       R is gone for good: the unit is backed
//                                    out and MQCMIT answers 2003. When b
//                                    fails, the unit is backed out and
//                                    MQCMIT answers 2102: a power cut may
//                                    keep R (then, by their order, none of
//                                    MQBACK's steps that follow), and
//                                    recovery carries it forward when whole,
//                                    takes it back otherwise
//   When a fails, R stays as it is, and so does the unit in W, out of
//   sight: MQCMIT answers 2102 and recovery settles it once the
//   connection has ended.
//
// MQBACK (and a commit that fails before its record is durable)
//   1 unlink each W/.pN            kill: recovery removes the rest
//   2 raise each claim's BackoutCount: in place (4 bytes, not synced)
//     when W/NAME has a descriptor and no other link; otherwise (a body
//     without descriptor, a file a person linked elsewhere too, whose
//     other names keep it as it was) create W/.sN, write, sync, rename
//     over W/NAME                  kill: recovery gives the claim back
//                                    (its count raised once more; it
//                                    removes the scratch file)
//   3 rename W/NAME to Q/NAME (a new name when NAME was taken meanwhile,
//     with the mark when NAME has it)
//   A BackoutCount that cannot be raised (2 fails) leaves the count as it
//   was; the message still goes back (3) and MQBACK answers OK.
//
// Recovery, under QMGR/.owners/.recovery (one recoverer at a time)
//   1 every complete record of a dead owner, in unit order: carried
//     forward as MQCMIT 6-7, then unlinked; an incomplete one unlinked.
//                                  kill: the next recovery does it again.
//                                    A record names only files in work
//                                    directories and each step acts only
//                                    on a file still there, so carrying a
//                                    record out twice changes nothing. A
//                                    put file with a second link is in the
//                                    queue already (a file system without
//                                    RENAME_NOREPLACE) and is only unlinked
//   2 the dead owner's W in the opened queue: hidden files of the shapes
//     the queue manager gives (.pN, .nN, .sN) unlinked (puts never committed,
//     scratch files), claims given back as MQBACK 2-3, W removed when
//     empty                        kill: the next recovery goes on with
//                                    what is left
#include "localqm/queue_store.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "localqm/copied_in.h"
#include "localqm/failure.h"
#include "localqm/ids.h"
#include "mq/mqmd.h"
#include "mqi/mqi.h"
#include "platform/clock.h"
#include "platform/durable.h"
#include "platform/locks.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

// A file with a descriptor may be that much longer than the longest body.
constexpr std::size_t kMaxFileLength = kMaxMessageLength + kMqmdLength;

constexpr const char* kSequenceName = ".seq";

constexpr std::size_t kDigits = 20;
constexpr const char* kTransientEnd = ".np.CAP";

// The name a put gets: 20 digits and ".CAP" (".np.CAP" for a non-persistent
// message), so that names sort as numbers.
std::string generatedName(std::uint64_t n, bool transient) {
  std::string digits = std::to_string(n);
  return std::string(kDigits - std::min<std::size_t>(kDigits, digits.size()), '0') + digits +
         (transient ? kTransientEnd : ".CAP");
}

std::optional<Unusable> unusableNow(const QueueState& q, const std::string& name) {
  std::optional<fs::FileInfo> info = fs::fileInfoAt(q.folder, name);
  if (!info) return std::nullopt;
  return Unusable{info->identity, info->size, info->changeNanoseconds};
}

// When the message in `file`, named `name` in its queue, was accepted:
// the time its generated name holds; for a file copied in, when the file
// was made (or last changed status, where no birth time is kept).
std::int64_t acceptedAt(const std::string& name, const fs::FileHandle& file) {
  if (std::optional<std::int64_t> t = generatedNameMicroseconds(name)) return *t;
  if (std::optional<std::int64_t> born = fs::birthNanoseconds(file)) return *born / 1000;
  std::optional<fs::FileInfo> info = fs::fileInfo(file);
  return info ? info->changeNanoseconds / 1000 : fs::wallClockNanoseconds() / 1000;
}

void putCount(std::uint8_t* at, std::uint32_t count) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(count >> (8 * i));
}

}  // namespace

bool MessageFile::persistent() const { return mdInt(parts.md, md::Persistence) == MQPER_PERSISTENT; }

fs::Status openQueue(const fs::Directory& qm, const std::string& name, QueueState& q) {
  fs::Status s = fs::openDirectoryAt(qm, name, fs::Links::Follow, q.folder);
  if (!s.ok()) return s;
  q.name = name;
  q.dir = q.folder.path();
  return s;
}

std::string workDirName(const std::string& owner) { return ".w" + owner; }

std::string workDirOwner(const std::string& name) {
  if (name.size() < 2 || name.compare(0, 2, ".w") != 0) return std::string();
  std::string owner = name.substr(2);
  return isOwnerToken(owner) ? owner : std::string();
}

fs::Status workDirectory(QueueState& q, const std::string& owner, bool create, const fs::Directory*& out) {
  out = nullptr;
  auto it = q.work.find(owner);
  if (it == q.work.end()) {
    const std::string name = workDirName(owner);
    if (create) {
      fs::Status made = fs::makeDirectoryAt(q.folder, name);
      if (!made.ok()) {
        noteSystemFailure("make the folder", q.folder.pathOf(name), made);
        return made;
      }
    }
    fs::Directory d;
    fs::Status s = openOwnDirectory(q.folder, name, d);
    if (!s.ok()) return s;
    it = q.work.emplace(owner, std::move(d)).first;
  }
  out = &it->second;
  return fs::Status();
}

fs::Status ensureWorkDir(QueueState& q, const std::string& owner) {
  const fs::Directory* dir = nullptr;
  return workDirectory(q, owner, true, dir);
}

const fs::Directory& workDirOf(const QueueState& q, const std::string& owner) { return q.work.at(owner); }

void dropWorkDir(QueueState& q, const std::string& owner) {
  auto it = q.work.find(owner);
  if (it == q.work.end()) return;
  q.work.erase(it);
  // Not empty (a commit not yet carried out, a claim that could not be
  // given back): it stays for recovery.
  fs::removeDirectoryAt(q.folder, workDirName(owner)).ignore();
}

std::string hiddenName(char kind) { return std::string(".") + kind + hex(nextCount(), 12); }

bool isHiddenName(const std::string& name) {
  return name.size() == 14 && name[0] == '.' && (name[1] == 'p' || name[1] == 'n' || name[1] == 's') &&
         isHex(name, 2, 12);
}

bool isTransientName(const std::string& name) {
  if (isHiddenName(name)) return name[1] == 'n';
  const std::size_t end = std::char_traits<char>::length(kTransientEnd);
  if (name.size() != kDigits + end || name.compare(kDigits, end, kTransientEnd) != 0) return false;
  return std::all_of(name.begin(), name.begin() + kDigits, [](char ch) { return ch >= '0' && ch <= '9'; });
}

Load loadMessage(const fs::Directory& dir, const std::string& name, MessageFile& out, fs::FileHandle* keep) {
  fs::FileHandle file;
  fs::Status opened = fs::openFileAt(dir, name, fs::Access::Read, file);
  if (!opened.ok()) return opened.missing() ? Load::Missing : Load::Unusable;
  fs::Status read = fs::readAll(file, kMaxFileLength, out.bytes);
  if (read.code() == ENOMEM) return Load::NoMemory;
  // The disk failed this read; the next may succeed.
  if (read.code() == EIO) return Load::ReadFailed;
  if (!read.ok()) return Load::Unusable;
  out.parts = splitCapture(MutableBytes(out.bytes.data(), out.bytes.size()));
  // The limit is the body's: a file without a descriptor may not use the
  // descriptor's room.
  if (out.parts.body.size() > kMaxMessageLength) return Load::Unusable;
  if (!out.parts.hasDescriptor) {
    std::optional<fs::FileInfo> info = fs::fileInfo(file);
    if (!info) return Load::Unusable;
    out.parts.md = copiedInDescriptor(*info);
  }
  if (mdInt(out.parts.md, md::Expiry) > 0) out.acceptedMicros = acceptedAt(name, file);
  if (keep) *keep = std::move(file);
  return Load::Ok;
}

fs::Status openSequence(QueueState& q) {
  if (q.seq.valid()) return fs::Status();
  return openOwnFile(q.folder, kSequenceName, fs::Access::OpenOrCreate, q.seq);
}

fs::Status checkSequence(const QueueState& q) {
  std::optional<fs::FileInfo> info = fs::fileInfoAt(q.folder, kSequenceName);
  if (!info || info->kind == fs::FileKind::Regular) return fs::Status();
  noteWrongKind(q.folder, kSequenceName, false);
  return fs::Status::error(info->kind == fs::FileKind::SymbolicLink ? ELOOP : EINVAL);
}

fs::Status publish(QueueState& q, const fs::Directory& from, const std::vector<std::string>& files,
                   std::size_t& published, std::vector<std::string>* given) {
  published = 0;
  if (files.empty()) return fs::Status();
  // Without the counter file (it cannot be made, or is of the wrong kind
  // and never followed) names still grow with the clock; the lock only
  // keeps two putters from taking turns mid-unit.
  openSequence(q).ignore();
  bool locked = q.seq.valid() && fs::lockWait(q.seq).ok();
  std::uint8_t raw[8] = {};
  std::uint64_t last = 0;
  std::size_t got = 0;
  if (locked && fs::readAt(q.seq, 0, raw, 8, got).ok() && got == 8) last = ByteView(raw, 8).u64le(0);
  // The wall clock in microseconds keeps names growing even when the
  // counter file is lost; the counter keeps them growing when the clock
  // steps back.
  std::uint64_t next = std::max(last + 1, static_cast<std::uint64_t>(fs::wallClockNanoseconds() / 1000));
  fs::Status s;
  for (const std::string& file : files) {
    s = fs::Status::error(EEXIST);
    // A taken name (a file copied in by hand) is passed over.
    // The name keeps the mark of a non-persistent message.
    const bool transient = isTransientName(file);
    std::string name;
    for (int attempt = 0; attempt < 1000 && s.alreadyExists(); ++attempt) {
      name = generatedName(next++, transient);
      s = fs::renameAt(from, file, q.folder, name, fs::Replace::No);
    }
    if (!s.ok()) break;
    ++published;
    if (given) given->push_back(name);
  }
  if (locked) {
    for (int i = 0; i < 8; ++i) raw[i] = static_cast<std::uint8_t>(next >> (8 * i));
    // The counter is a hint on top of the clock: a failed write loses
    // nothing.
    fs::writeAt(q.seq, 0, ByteView(raw, 8)).ignore();
    fs::unlock(q.seq);
  }
  return s;
}

fs::Status publish(QueueState& q, const fs::Directory& from, const std::string& file, std::optional<int> rank,
                   std::string* lastGiven) {
  std::size_t published = 0;
  std::vector<std::string> given;
  fs::Status s = publish(q, from, std::vector<std::string>{file}, published, &given);
  for (const std::string& name : given) {
    if (rank) q.index.placed(name, *rank);
    if (lastGiven) *lastGiven = name;
  }
  return s;
}

fs::Status claim(QueueState& q, const std::string& owner, const std::string& name) {
  fs::Status s = ensureWorkDir(q, owner);
  if (!s.ok()) return s;
  return fs::renameAt(q.folder, name, workDirOf(q, owner), name, fs::Replace::No);
}

fs::Status restore(QueueState& q, const fs::Directory& from, const std::string& name) {
  fs::Status s = fs::renameAt(from, name, q.folder, name, fs::Replace::No);
  if (s.alreadyExists()) return publish(q, from, name);
  return s;
}

fs::Status giveBack(QueueState& q, const fs::Directory& from, const std::string& name, const std::string& scratch) {
  // A count that cannot be raised does not keep the message from its
  // queue, nor fails the give-back: the message is back.
  fs::Status raised = raiseBackoutCount(from, name, scratch);
  if (!raised.ok()) noteSystemFailure("raise the backout count of", from.pathOf(name), raised);
  return restore(q, from, name);
}

fs::Status raiseBackoutCount(const fs::Directory& dir, const std::string& name, const std::string& scratch) {
  fs::FileHandle file;
  fs::Status s = fs::openFileAt(dir, name, fs::Access::Read, file);
  if (!s.ok()) return s;
  std::optional<fs::FileInfo> info = fs::fileInfo(file);
  if (!info) return fs::Status::error(EIO);
  std::uint8_t head[kMqmdLength];
  std::size_t n = 0;
  s = fs::readAt(file, 0, head, sizeof head, n);
  if (!s.ok()) return s;
  ByteView view(head, n);
  const bool described = view.startsWith("MD") && view.size() == kMqmdLength;
  const FieldRow& backout = mdField("BackoutCount");
  if (described && info->links == 1) {
    // Its only name is in the work directory: the count is written in
    // place.
    fs::FileHandle update;
    s = fs::openFileAt(dir, name, fs::Access::Update, update);
    if (!s.ok()) return s;
    std::uint8_t le[4];
    putCount(le, view.u32le(backout.offset) + 1);
    s = fs::writeAt(update, backout.offset, ByteView(le, 4));
    return fs::firstFailure(s, update.close());
  }
  // A body without descriptor, or a file with a name elsewhere too (a
  // hard link a person made): written anew, with the count raised or
  // behind the default descriptor, and put in the claim's place only once
  // it is whole and on the disk. The other names keep the old file.
  std::vector<std::uint8_t> bytes;
  s = fs::readAll(file, kMaxFileLength, bytes);
  if (!s.ok()) return s;
  file.close().ignore();  // only read
  // A body alone is written with the descriptor a get showed for it.
  Mqmd d = copiedInDescriptor(*info);
  ByteView body(bytes.data(), bytes.size());
  if (described) {
    ByteView(bytes.data(), kMqmdLength).copyTo(d.data(), kMqmdLength);
    putCount(d.data() + backout.offset, view.u32le(backout.offset) + 1);
    body = body.sub(kMqmdLength);
  } else {
    if (body.size() > kMaxMessageLength) return fs::Status::error(EFBIG);
    mdSetInt(d, backout, 1);
  }
  fs::FileHandle out;
  s = fs::createFileAt(dir, scratch, 0600, out);
  if (!s.ok()) return s;
  s = fs::writeAll(out, mdView(d));
  if (s.ok()) s = fs::writeAll(out, body);
  if (s.ok()) s = fs::syncFile(out);
  s = fs::firstFailure(s, out.close());
  if (s.ok()) s = fs::renameAt(dir, scratch, dir, name, fs::Replace::Yes);
  if (!s.ok()) fs::removeFileAt(dir, scratch).ignore();  // a scratch file left is removed by recovery
  return s;
}

void rememberUnusable(QueueState& q, const std::string& name) {
  if (std::optional<Unusable> now = unusableNow(q, name)) q.unusable[name] = *now;
}

bool knownUnusable(QueueState& q, const std::string& name) {
  auto it = q.unusable.find(name);
  if (it == q.unusable.end()) return false;
  // With a watch, only a file whose name the watch saw is looked at again;
  // without one, every time.
  if (q.watch >= 0 && !it->second.recheck) return true;
  std::optional<Unusable> now = unusableNow(q, name);
  if (now && now->identity == it->second.identity && now->size == it->second.size &&
      now->changeNanoseconds == it->second.changeNanoseconds) {
    it->second.recheck = false;
    return true;
  }
  q.unusable.erase(it);
  return false;
}

void forgetName(QueueState& q, const std::string& name) {
  q.names.erase(name);
  q.index.left(name);
}

void refresh(fs::DirectoryWatch& watch, QueueMap& queues) {
  std::vector<fs::DirectoryWatch::Event> events;
  watch.take(events);
  for (const auto& e : events) {
    for (auto& [name, q] : queues) {
      if (e.lost && (e.watch == q->watch || e.watch < 0)) q->stale = true;
      if (e.watch != q->watch || e.name.empty() || e.name[0] == '.' || e.directory) continue;
      if (auto u = q->unusable.find(e.name); u != q->unusable.end()) u->second.recheck = true;
      if (e.arrived) {
        q->names.insert(e.name);
        q->index.arrived(e.name);
      }
      if (e.left) forgetName(*q, e.name);
    }
  }
  for (auto& [name, q] : queues) {
    if (q->watch < 0) q->stale = true;
    if (!q->stale) continue;
    std::vector<fs::DirEntry> entries;
    q->names.clear();
    // A queue that cannot be listed shows no messages until it can.
    if (q->folder.valid() && fs::listDirectory(q->folder, entries).ok())
      for (const fs::DirEntry& e : entries)
        if (!e.isDirectory && e.name[0] != '.') q->names.insert(e.name);
    q->index.listed(q->names);
    // Forgotten when gone.
    for (auto it = q->unusable.begin(); it != q->unusable.end();)
      it = q->names.count(it->first) ? std::next(it) : q->unusable.erase(it);
    q->stale = false;
  }
}

fs::Status syncFileSystems(const std::vector<const QueueState*>& queues) {
  std::set<std::uint64_t> devices;
  fs::Status s;
  for (const QueueState* q : queues) {
    std::optional<fs::FileInfo> info = fs::fileInfoAt(q->folder, ".");
    if (info && !devices.insert(info->identity.device).second) continue;
    fs::Status synced = fs::syncFileSystem(q->folder);
    if (!synced.ok()) noteSystemFailure("sync the file system of", q->dir, synced);
    s = fs::firstFailure(s, synced);
  }
  return s;
}

}  // namespace cap::localqm
