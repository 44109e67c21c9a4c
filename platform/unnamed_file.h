// Files written before they have a name: a batch of them is written, made
// durable with one sync, and only then named, so that no name ever leads
// to bytes that a power cut could still take away.
//
// Where the file system makes unnamed files (O_TMPFILE), nothing of a file
// can be seen until it is named, and a process that dies leaves nothing.
// Where it does not (NFS, vfat, older overlayfs), the file is created under
// a hidden temporary name ".BASE.PID.N.tmp" beside its final name and
// locked while its writer lives; naming it links it under its final name
// and unlinks the hidden one. A hidden name left behind by a killed writer
// is what removeAbandonedTemporaries (platform/durable.h) takes away.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "platform/directory.h"
#include "platform/durable.h"
#include "platform/files.h"
#include "platform/status.h"

namespace cap::platform {

class UnnamedFile {
 public:
  UnnamedFile() = default;
  UnnamedFile(UnnamedFile&& o) noexcept;
  UnnamedFile& operator=(UnnamedFile&& o) noexcept;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  // An unnamed file is simply closed; a hidden name that still stands is
  // removed.
  ~UnnamedFile() { discard(); }

  // Opens a new file for writing in `dir`; `base` is the name its hidden
  // temporary name is made from where the file system has no unnamed
  // files.
  static Status create(const Directory& dir, const std::string& base, UnnamedFile& out);

  // Writes the parts one after the other at the file's end.
  Status write(std::initializer_list<ByteView> parts);
  // Sets the access and modification times; a time the file system cannot
  // hold leaves them alone.
  void stamp(const std::optional<FileTime>& times);
  // Makes the file's data durable by itself (the batch way is one
  // syncFileSystem of the directory for every file in it).
  Status sync();

  // Gives the file the name `name` in the directory it was created in,
  // never replacing anything there: a name that is taken fails with
  // EEXIST and leaves both the name and this file as they were. Once
  // named, the file is closed.
  Status giveName(const std::string& name);

  // Takes the file back before it is named: an unnamed one is closed (and
  // gone), a hidden name removed.
  void discard();

  bool hidden() const { return !hiddenName_.empty(); }

  // For tests of file systems without unnamed files: with `on`, every file
  // is made the hidden-name way.
  static void pretendNoUnnamedFiles(bool on);

 private:
  const Directory* dir_ = nullptr;
  FileHandle file_;
  std::string hiddenName_;  // empty for a file without a name
};

}  // namespace cap::platform
