#include "localqm/message_lock.h"

#include <map>
#include <mutex>

namespace cap::localqm {
namespace {

// The locked messages of this process, by queue folder and message name,
// with the handle's state that holds each. A handle's state stays where it
// is in its connection's table until MQCLOSE, which releases its lock.
std::mutex g_lockMu;
std::map<std::string, const ObjectState*> g_locked;

std::string keyOf(const ObjectState& obj, const std::string& name) { return obj.queue->dir + '\0' + name; }

}  // namespace

bool lockedByAnother(const ObjectState& obj, const std::string& name) {
  std::lock_guard<std::mutex> g(g_lockMu);
  auto it = g_locked.find(keyOf(obj, name));
  return it != g_locked.end() && it->second != &obj;
}

void lockMessage(ObjectState& obj, const std::string& name) {
  releaseLock(obj);
  std::lock_guard<std::mutex> g(g_lockMu);
  g_locked[keyOf(obj, name)] = &obj;
  obj.locked = name;
}

void releaseLock(ObjectState& obj) {
  if (!obj.locked) return;
  std::lock_guard<std::mutex> g(g_lockMu);
  auto it = g_locked.find(keyOf(obj, *obj.locked));
  if (it != g_locked.end() && it->second == &obj) g_locked.erase(it);
  obj.locked.reset();
}

mqi::CallResult unlockMessage(ObjectState& obj) {
  if (!obj.locked) return warning(MQRC_NO_MSG_LOCKED);
  releaseLock(obj);
  return {};
}

}  // namespace cap::localqm
