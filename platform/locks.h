// Advisory whole-file locks (flock) on lock files: held while the holder
// keeps the file open, released when it closes it or dies.
#pragma once

#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/status.h"

namespace cap::platform {

// The directory of per-user lock files: $XDG_RUNTIME_DIR when it is set
// and names a directory owned by the effective user, else "/tmp". Returns
// the path of the lock file `name` there.
std::string lockFilePath(std::string_view name);

// Opens the lock file at `path`, creating it (mode 0600) when it is
// missing. A symbolic link is never followed, and the file is used only
// when it is a regular file owned by the effective user (EPERM otherwise).
Status openLockFile(const std::string& path, FileHandle& out);
// Creates the new lock file `name` in `dir` (mode 0600); a name that is
// taken, by a link or anything else, is never opened (EEXIST).
Status createLockFileAt(const Directory& dir, const std::string& name, FileHandle& out);

// Takes the exclusive lock if no other open file holds it; never waits.
bool tryLock(const FileHandle& file);
// Waits for the exclusive lock.
Status lockWait(const FileHandle& file);
void unlock(const FileHandle& file);

}  // namespace cap::platform
