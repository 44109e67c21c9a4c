// Opening, closing and inquiring a queue.
#include <cstddef>

#include "localqm/operations.h"
#include "localqm/recovery.h"
#include "platform/files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

}  // namespace

Result openObject(Connection& c, void* odp, MQLONG options, MQHOBJ* hobj) {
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
  recoverDeadOwners(c.qmDir, c.owner, *q);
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

Result closeObject(Connection& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  if (it == c.objects.end()) return failed(MQRC_HOBJ_ERROR);
  c.objects.erase(it);
  return {};
}

Result inquire(Connection& c, ObjectState& obj, MQLONG selectorCount, MQLONG* selectors, MQLONG intCount, MQLONG* ints,
               MQLONG charLength, MQCHAR* chars) {
  if (!(obj.options & MQOO_INQUIRE)) return failed(MQRC_NOT_OPEN_FOR_INQUIRE);
  if (selectorCount < 0 || (selectorCount > 0 && !selectors)) return failed(MQRC_SELECTOR_ERROR);
  for (MQLONG i = 0; i < selectorCount; ++i) {
    MQLONG s = selectors[i];
    if (s != MQIA_CURRENT_Q_DEPTH && s != MQIA_Q_TYPE && s != MQCA_Q_NAME) return failed(MQRC_SELECTOR_ERROR);
  }
  refresh(c.watch, c.queues);
  Result r;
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
