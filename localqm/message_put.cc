// MQPUT: the stored descriptor (the caller's fields and the queue
// manager's context), the message file, and its publication now or at
// MQCMIT.
#include <cstddef>

#include "localqm/failure.h"
#include "localqm/ids.h"
#include "localqm/operations.h"
#include "localqm/queue_index.h"
#include "mq/mqmd.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/durable.h"
#include "platform/files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

void fillText(Mqmd& d, const FieldRow& f, const std::string& text, char pad) {
  for (std::uint32_t i = 0; i < f.width; ++i)
    d[f.offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
}

std::string twoDigits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

// A put on the queue whose last sync failed: a power cut might undo it,
// so it is taken back out and the put fails, unless a getter was first
// (the message is then delivered, and the put stands).
Result withdrawPut(Connection& c, QueueState& q, const std::string& name) {
  fs::Status s = claim(q, c.owner, name);
  if (s.missing()) return {};
  if (s.ok()) s = fs::removeFileAt(workDirOf(q, c.owner), name);
  if (!s.ok()) noteSystemFailure("take back", q.path(name), s);
  return failed(MQRC_RESOURCE_PROBLEM);
}

}  // namespace

Result putMessage(Connection& c, ObjectState& obj, void* mdp, void* pmop, MQLONG length, void* buffer) {
  if (!(obj.options & MQOO_OUTPUT)) return failed(MQRC_NOT_OPEN_FOR_OUTPUT);
  auto mdIn = readStruct<MQMD>(mdp, MQMD_STRUC_ID, kMdLengths, 2);
  if (!mdIn) return failed(MQRC_MD_ERROR);
  auto pmo = readStruct<MQPMO>(pmop, MQPMO_STRUC_ID, kPmoLengths, 3);
  if (!pmo) return failed(MQRC_PMO_ERROR);
  if (length < 0) return failed(MQRC_BUFFER_LENGTH_ERROR);
  if (length > 0 && !buffer) return failed(MQRC_BUFFER_ERROR);
  // What can be put can be got: no body longer than the longest message.
  if (static_cast<std::size_t>(length) > kMaxMessageLength) return failed(MQRC_MSG_TOO_BIG_FOR_Q);
  // Expiry counts tenths of a second (or MQEI_UNLIMITED); Priority 0 to
  // 9, or MQPRI_PRIORITY_AS_Q_DEF. A higher one is queued as 9 with a
  // warning, and the field keeps its value.
  if (mdIn->value.Expiry == 0 || mdIn->value.Expiry < MQEI_UNLIMITED) return failed(MQRC_EXPIRY_ERROR);
  if (mdIn->value.Priority < MQPRI_PRIORITY_AS_Q_DEF) return failed(MQRC_PRIORITY_ERROR);
  const bool aboveMaximum = mdIn->value.Priority > 9;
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
  if (mdInt(d, md::CodedCharSetId) == MQCCSI_Q_MGR) mdSetInt(d, md::CodedCharSetId, 1208);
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
      fillText(d, mdField("PutTime"),
               twoDigits(t.hour) + twoDigits(t.minute) + twoDigits(t.second) + twoDigits(t.hundredths), ' ');
    }
    fillText(d, mdField("ApplOriginData"), std::string(), ' ');
    // The context the queue manager set is returned in the caller's MQMD.
    const FieldRow& first = mdField("UserIdentifier");
    const FieldRow& last = mdField("ApplOriginData");
    writeField(mdp, mdIn->length, first.offset, d.data() + first.offset, last.offset + last.width - first.offset);
  }
  // Stored as a non-persistent message (its name marked, so that a
  // restart of the machine removes it), and synced as a persistent one:
  // both decided by what MQCONN learnt of restarts (restart.h).
  const bool transient = mdInt(d, md::Persistence) != MQPER_PERSISTENT && c.restart != Restart::Unrecorded;
  const bool durable = !transient || c.restart != Restart::Recorded;

  QueueState& q = *obj.queue;
  // The counter is made now when missing, so that a .seq of the wrong kind
  // refuses the put before anything is written.
  fs::Status s = openSequence(q);
  if (wrongKind(s)) return failed(MQRC_OBJECT_DAMAGED);
  s = ensureWorkDir(q, c.owner);
  if (!s.ok()) return failed(putReason(s));
  const fs::Directory& work = workDirOf(q, c.owner);
  const std::string temp = hiddenName(transient ? 'n' : 'p');
  fs::FileHandle file;
  s = fs::createFileAt(work, temp, 0600, file);
  if (!s.ok()) {
    noteSystemFailure("create", work.pathOf(temp), s);
    return failed(putReason(s));
  }
  ByteView body(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length));
  s = fs::writeAll(file, mdView(d));
  if (s.ok()) s = fs::writeAll(file, body);
  // A persistent put outside syncpoint is synced now; under syncpoint the
  // commit syncs the whole unit at once.
  const bool syncpoint = (o & MQPMO_SYNCPOINT) != 0;
  if (s.ok() && durable && !syncpoint) s = fs::syncFile(file);
  s = fs::firstFailure(s, file.close());
  if (!s.ok()) noteSystemFailure("write", work.pathOf(temp), s);
  if (s.ok() && !syncpoint) {
    std::string given;
    s = publish(q, work, temp, rankOfPriority(mdInt(d, md::Priority)), &given);
    if (!s.ok()) noteSystemFailure("rename a message into", q.dir, s);
    if (s.ok() && durable) {
      s = fs::syncDirectory(q.folder);
      if (!s.ok()) {
        noteSystemFailure("sync", q.dir, s);
        return withdrawPut(c, q, given);
      }
    }
  }
  if (!s.ok()) {
    fs::removeFileAt(work, temp).ignore();  // a put file left behind is removed by recovery
    return failed(putReason(s));
  }
  if (syncpoint) c.puts.push_back({obj.queue, temp, durable});
  MQCHAR resolved[kNameLength];
  blankName(resolved, q.name);
  writeField(pmop, pmo->length, offsetof(MQPMO, ResolvedQName), resolved, kNameLength);
  blankName(resolved, c.qmName);
  writeField(pmop, pmo->length, offsetof(MQPMO, ResolvedQMgrName), resolved, kNameLength);
  if (aboveMaximum) return warning(MQRC_PRIORITY_EXCEEDS_MAXIMUM);
  return {};
}

}  // namespace cap::localqm
