// The capture files of siphon's open unit of work, written into the target
// folder on a thread of their own while the main thread gets the next
// messages, and named only once their bytes are on the disk:
//   add    the message's bytes are handed to the writer thread, which
//          writes them into a file without a name (platform/unnamed_file.h)
//   seal   waits for the writes, syncs the folder's file system once for
//          all of them (on the folder's descriptor, held open since before
//          the first write), gives each file its generated name in the
//          order the messages came (a name that is taken: the next
//          number), writes each name line on the console as the file gets
//          its name, and syncs the folder
// Only then may the unit be committed. `discard` takes back everything of
// the unit: the files without a name vanish, the named ones are removed.
//
// Only the calling thread touches the console; the writer thread blocks
// the termination signals, so that they reach the thread that looks for
// them between gets.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_view.h"
#include "base/report.h"
#include "capture/capture_file.h"
#include "mq/mqmd.h"
#include "platform/directory.h"
#include "platform/durable.h"
#include "platform/status.h"
#include "platform/unnamed_file.h"

namespace cap {

class CaptureBatch {
 public:
  // The bytes handed over and not yet written, beyond which add waits: the
  // copies of the messages stay bounded whatever their size (a message
  // larger than this is handed over alone).
  static constexpr std::size_t kMostQueuedBytes = std::size_t{64} << 20;

  CaptureBatch(Sink& console, CaptureNaming& naming);
  ~CaptureBatch();
  CaptureBatch(const CaptureBatch&) = delete;
  CaptureBatch& operator=(const CaptureBatch&) = delete;

  // Holds the target folder open ("" is "."); a folder that cannot be
  // opened fails the first add.
  void open(const std::string& folder);

  // Hands over one message (its descriptor unless null, then its body).
  // False when a write of the unit failed already: failedPath() and why()
  // say which and why.
  bool add(const Mqmd* md, ByteView body);
  // Makes the files handed over so far durable and names them. False when
  // a write, the sync or a name failed.
  bool seal();
  // The unit is committed: its files are no longer the batch's.
  void endUnit();
  // The unit is given up: every file of it goes, each name that cannot be
  // removed with a line on `error`.
  void discard(Sink& error);

  // The names given to the open unit's files so far, in order, and the
  // folder they are in.
  const std::vector<std::string>& named() const { return named_; }
  const std::string& folder() const { return folder_; }

  const std::string& failedPath() const { return failedPath_; }
  const std::string& why() const { return why_; }

 private:
  struct Job {
    std::vector<std::uint8_t> bytes;
    std::optional<platform::FileTime> times;
  };
  void writerLoop();
  void waitForWrites(std::unique_lock<std::mutex>& lock);
  // Waits, with the writer woken, until `done` holds.
  template <typename Done>
  void waitForWriter(std::unique_lock<std::mutex>& lock, Done done);
  bool fail(const std::string& path, const platform::Status& s);

  Sink& console_;
  CaptureNaming& naming_;
  std::string folder_;
  platform::Directory dir_;
  platform::Status opened_;
  std::vector<std::string> named_;  // named files of the open unit

  // Shared with the writer thread.
  std::mutex mu_;
  std::condition_variable wake_;  // a job arrived, or the writer is to stop
  std::condition_variable done_;  // a job was done
  std::deque<Job> jobs_;
  std::size_t queuedBytes_ = 0;
  std::size_t outstanding_ = 0;  // handed over and not yet written
  std::vector<platform::UnnamedFile> written_;
  std::string writeFailure_;  // why a write failed; "" while none has
  bool dropJobs_ = false;
  bool writerIdle_ = false;   // the writer waits for jobs
  bool mainWaiting_ = false;  // the calling thread waits for the writer
  bool stop_ = false;
  std::thread writer_;

  std::string failedPath_;
  std::string why_;
};

}  // namespace cap
