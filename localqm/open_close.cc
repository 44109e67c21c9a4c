// Opening, closing and inquiring a queue.
#include <cerrno>
#include <cstddef>
#include <optional>

#include "localqm/failure.h"
#include "localqm/message_lock.h"
#include "localqm/operations.h"
#include "localqm/recovery.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

// Whether the connection has a message of the queue in its hands (a claim,
// a put, a delivered message's file).
bool busyWith(const Connection& c, const QueueState* q) {
  for (const Claim& cl : c.claims)
    if (cl.queue.get() == q) return true;
  for (const PendingPut& p : c.puts)
    if (p.queue.get() == q) return true;
  for (const Delivered& d : c.delivered)
    if (d.queue.get() == q) return true;
  return false;
}

bool sameDirectory(const fs::Directory& a, const fs::Directory& b) {
  std::optional<fs::FileInfo> x = fs::fileInfoAt(a, "."), y = fs::fileInfoAt(b, ".");
  return x && y && x->identity == y->identity;
}

}  // namespace

mqi::CallResult openObject(Connection& c, void* odp, MQLONG options, MQHOBJ* hobj) {
  auto od = readStruct<MQOD>(odp, MQOD_STRUC_ID, kOdLengths, 4);
  if (!od) return failed(MQRC_OD_ERROR);
  if (od->value.ObjectType != MQOT_Q) return failed(MQRC_OBJECT_TYPE_ERROR);
  MQLONG inputs = options & (MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE);
  if (inputs & (inputs - 1)) return failed(MQRC_OPTIONS_ERROR);
  if (!(options &
        (MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE | MQOO_BROWSE | MQOO_OUTPUT | MQOO_INQUIRE)))
    return failed(MQRC_OPTIONS_ERROR);
  std::string qm = mqName(od->value.ObjectQMgrName);
  if (!qm.empty() && qm != c.qmName) return failed(MQRC_UNKNOWN_REMOTE_Q_MGR);
  std::string name = mqName(od->value.ObjectName);
  if (!usableAsDirectory(name)) return failed(MQRC_UNKNOWN_OBJECT_NAME);
  // The queue's directory may be a link a person made.
  auto fresh = std::make_shared<QueueState>();
  fs::Status s = openQueue(c.qm, name, *fresh);
  if (!s.ok()) {
    if (s.missing()) return failed(MQRC_UNKNOWN_OBJECT_NAME);  // the hint tells how to make it
    if (s.code() == ENOTDIR) {
      noteWhy(c.qm.pathOf(name) + " is not a folder");
    } else {
      noteSystemFailure("open", c.qm.pathOf(name), s);
    }
    return failed(s.code() == EACCES || s.code() == EPERM ? MQRC_NOT_AUTHORIZED : MQRC_UNKNOWN_OBJECT_NAME);
  }
  std::shared_ptr<QueueState>& q = c.queues[name];
  // A queue opened before keeps its state, unless its directory was made
  // anew meanwhile and nothing of the old one is in hand.
  if (!q || (!sameDirectory(q->folder, fresh->folder) && !busyWith(c, q.get()))) {
    q = fresh;
    q->watch = c.watch.add(q->dir);
  }
  s = checkSequence(*q);
  if (!s.ok()) return failed(MQRC_OBJECT_DAMAGED);
  // The name set of a queue this connection opened before is kept up to
  // date by the watch; what the recovery puts back arrives through it too.
  s = recoverDeadOwners(c.qm, c.owners, c.owner, *q);
  if (!s.ok()) return failed(MQRC_OBJECT_DAMAGED);
  MQHOBJ h = c.nextObject++;
  c.objects[h] = ObjectState{q, options, std::nullopt, std::nullopt, std::nullopt};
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

mqi::CallResult closeObject(Connection& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  if (it == c.objects.end()) return failed(MQRC_HOBJ_ERROR);
  releaseLock(it->second);
  c.objects.erase(it);
  return {};
}

mqi::CallResult inquire(Connection& c, ObjectState& obj, MQLONG selectorCount, MQLONG* selectors, MQLONG intCount,
                        MQLONG* ints, MQLONG charLength, MQCHAR* chars) {
  if (!(obj.options & MQOO_INQUIRE)) return failed(MQRC_NOT_OPEN_FOR_INQUIRE);
  if (selectorCount < 0 || (selectorCount > 0 && !selectors)) return failed(MQRC_SELECTOR_ERROR);
  for (MQLONG i = 0; i < selectorCount; ++i) {
    MQLONG s = selectors[i];
    if (s != MQIA_CURRENT_Q_DEPTH && s != MQIA_Q_TYPE && s != MQCA_Q_NAME) return failed(MQRC_SELECTOR_ERROR);
  }
  refresh(c.watch, c.queues);
  mqi::CallResult r;
  MQLONG nInt = 0, nChar = 0;
  for (MQLONG i = 0; i < selectorCount; ++i) {
    MQLONG s = selectors[i];
    if (s == MQCA_Q_NAME) {
      if (charLength - nChar < static_cast<MQLONG>(kNameLength) || !chars) {
        r = warning(MQRC_CHAR_ATTRS_TOO_SHORT);
        continue;
      }
      blankName(chars + nChar, obj.queue->name);
      nChar += static_cast<MQLONG>(kNameLength);
      continue;
    }
    if (nInt >= intCount || !ints) {
      r = warning(MQRC_INT_ATTR_COUNT_TOO_SMALL);
      continue;
    }
    ints[nInt++] = s == MQIA_Q_TYPE ? MQQT_LOCAL : static_cast<MQLONG>(obj.queue->names.size());
  }
  return r;
}

}  // namespace cap::localqm
