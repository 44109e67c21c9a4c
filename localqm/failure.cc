/*
 * Keeps, per thread, why the current call failed, and maps file system statuses to MQ reasons.
 * beginCall clears the record, the note functions keep only a call's first message, endCall clears
 * the record on success or pairs it with the failing reason, and lastWhy returns the message only
 * for that reason.
 */
#include "localqm/failure.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

thread_local std::string t_why;
// Kept apart from t_why, so even an empty first note blocks the later ones.
thread_local bool t_noted = false;
thread_local MQLONG t_reason = MQRC_NONE;

}  // namespace

void beginCall() {
  t_why.clear();
  t_noted = false;
  t_reason = MQRC_NONE;
}

void endCall(const mqi::CallResult& r) {
  if (r.cc == MQCC_OK) {
    beginCall();
    return;
  }
  // The message stays, and storing the reason lets lastWhy return it only when asked about this
  // same reason.
  t_reason = r.reason;
}

void noteWhy(std::string why) {
  if (t_noted) return;
  t_why = std::move(why);
  t_noted = true;
}

void noteSystemFailure(const char* step, const std::string& path, const fs::Status& s) {
  if (t_noted) return;
  noteWhy(std::string("unable to ") + step + " " + path + ": " + s.text());
}

void noteWrongKind(const fs::Directory& dir, const std::string& name, bool folder) {
  if (t_noted) return;
  const std::string path = dir.pathOf(name);
  // Looks at the name again, since the failed open's status does not tell which kind of file it
  // found.
  std::optional<fs::FileInfo> info = fs::fileInfoAt(dir, name);
  // Gone, or swapped back, since it was opened: what is known is that the
  // open failed.
  if (!info || info->kind == (folder ? fs::FileKind::Directory : fs::FileKind::Regular)) {
    noteWhy("unable to open " + path + ": it changed while it was opened");
    return;
  }
  noteWhy(path + " is " + fs::kindText(info->kind) + ", not a " + (folder ? "folder" : "file") +
          " the queue manager made");
}

// MQRC_NONE never matches, though t_reason starts there, so a call that went well or has not ended
// yields "".
std::string lastWhy(MQLONG reason) { return reason != MQRC_NONE && reason == t_reason ? t_why : std::string(); }

bool wrongKind(const fs::Status& s) { return s.code() == ELOOP || s.code() == ENOTDIR || s.code() == EINVAL; }

bool noSpace(const fs::Status& s) { return s.code() == ENOSPC || s.code() == EDQUOT; }

fs::Status openOwnDirectory(const fs::Directory& dir, const std::string& name, fs::Directory& out) {
  fs::Status s = fs::openDirectoryAt(dir, name, fs::Links::DoNotFollow, out);
  if (wrongKind(s)) noteWrongKind(dir, name, true);
  return s;
}

fs::Status openOwnFile(const fs::Directory& dir, const std::string& name, fs::Access access, fs::FileHandle& out) {
  fs::Status s = fs::openFileAt(dir, name, access, out);
  if (wrongKind(s)) noteWrongKind(dir, name, false);
  return s;
}

// Wrong kind is checked before space: ENOSPC gives 2056, while EIO falls through to 2102.
MQLONG putReason(const fs::Status& s) {
  if (wrongKind(s)) return MQRC_OBJECT_DAMAGED;
  if (noSpace(s)) return MQRC_Q_SPACE_NOT_AVAILABLE;
  return MQRC_RESOURCE_PROBLEM;
}

MQLONG callReason(const fs::Status& s, MQLONG otherwise) { return wrongKind(s) ? MQRC_OBJECT_DAMAGED : otherwise; }

}  // namespace cap::localqm
