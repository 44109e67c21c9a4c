// The capture files of one unit of work: written on the writer thread,
// synced together, then named.
#include "siphon/capture_batch.h"

#include <cstring>
#include <utility>

#include "platform/signals.h"

namespace cap {
namespace {

// The writer thread is woken when this many files or bytes wait for it
// (or when the main thread waits for it): one wake-up per message would
// cost more system calls than the writes themselves.
constexpr std::size_t kWakeAfterFiles = 4;
constexpr std::size_t kWakeAfterBytes = 1u << 20;

}  // namespace

CaptureBatch::CaptureBatch(Sink& console, CaptureNaming& naming) : console_(console), naming_(naming) {}

CaptureBatch::~CaptureBatch() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
    dropJobs_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void CaptureBatch::open(const std::string& folder) {
  folder_ = folder.empty() ? std::string(".") : folder;
  opened_ = platform::openDirectory(folder_, dir_);
}

bool CaptureBatch::fail(const std::string& path, const platform::Status& s) {
  if (failedPath_.empty()) {
    failedPath_ = path;
    why_ = s.text();
  }
  return false;
}

template <typename Done>
void CaptureBatch::waitForWriter(std::unique_lock<std::mutex>& lock, Done done) {
  if (done()) return;
  mainWaiting_ = true;
  wake_.notify_one();
  done_.wait(lock, done);
  mainWaiting_ = false;
}

bool CaptureBatch::add(const Mqmd* md, ByteView body) {
  if (!failedPath_.empty()) return false;
  if (!opened_.ok()) return fail(folder_, opened_);
  Job job;
  const ByteView descriptor = md ? mdView(*md) : ByteView();
  job.bytes.resize(descriptor.size() + body.size());
  if (descriptor.size()) std::memcpy(job.bytes.data(), descriptor.chars().data(), descriptor.size());
  if (body.size()) std::memcpy(job.bytes.data() + descriptor.size(), body.chars().data(), body.size());
  job.times = captureFileTime(md);
  std::unique_lock<std::mutex> lock(mu_);
  if (!writeFailure_.empty()) {
    failedPath_ = folder_;
    why_ = writeFailure_;
    return false;
  }
  if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
  if (!jobs_.empty() && queuedBytes_ >= kMostQueuedBytes)
    waitForWriter(lock, [this] { return jobs_.empty() || queuedBytes_ < kMostQueuedBytes || !writeFailure_.empty(); });
  queuedBytes_ += job.bytes.size();
  jobs_.push_back(std::move(job));
  ++outstanding_;
  // The writer is woken for a handful of files at a time, not for each.
  const bool wake = writerIdle_ && (jobs_.size() >= kWakeAfterFiles || queuedBytes_ >= kWakeAfterBytes);
  lock.unlock();
  if (wake) wake_.notify_one();
  return true;
}

void CaptureBatch::writerLoop() {
  platform::blockTerminationSignals();
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    writerIdle_ = true;
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    writerIdle_ = false;
    if (jobs_.empty()) return;  // stopped, nothing left
    std::deque<Job> taken;
    taken.swap(jobs_);
    const bool skip = dropJobs_ || !writeFailure_.empty();
    lock.unlock();
    std::vector<platform::UnnamedFile> files;
    std::string failure;
    std::size_t bytes = 0;
    const std::size_t count = taken.size();
    for (Job& job : taken) {
      bytes += job.bytes.size();
      if (skip || !failure.empty()) continue;
      // The hidden name, where the file system has no unnamed files, is
      // made anew from the final name when the file gets it.
      platform::UnnamedFile file;
      platform::Status s = platform::UnnamedFile::create(dir_, "capture", file);
      if (s.ok()) s = file.write({ByteView(job.bytes.data(), job.bytes.size())});
      if (s.ok()) file.stamp(job.times);
      if (s.ok()) {
        files.push_back(std::move(file));
      } else {
        failure = s.text();
      }
    }
    taken.clear();
    lock.lock();
    queuedBytes_ -= bytes;
    outstanding_ -= count;
    for (platform::UnnamedFile& file : files) written_.push_back(std::move(file));
    if (writeFailure_.empty()) writeFailure_ = failure;
    if (mainWaiting_) done_.notify_all();
  }
}

void CaptureBatch::waitForWrites(std::unique_lock<std::mutex>& lock) {
  waitForWriter(lock, [this] { return outstanding_ == 0; });
}

bool CaptureBatch::seal() {
  std::vector<platform::UnnamedFile> files;
  {
    std::unique_lock<std::mutex> lock(mu_);
    waitForWrites(lock);
    if (!writeFailure_.empty()) {
      const std::string why = writeFailure_;
      lock.unlock();
      if (failedPath_.empty()) {
        failedPath_ = folder_;
        why_ = why;
      }
      return false;
    }
    files.swap(written_);
  }
  if (!failedPath_.empty()) return false;
  if (files.empty()) return true;
  // One sync for every file written since the last: their bytes are on
  // the disk before any of them has a name.
  if (platform::Status s = platform::syncFileSystem(dir_); !s.ok()) return fail(folder_, s);
  for (platform::UnnamedFile& file : files) {
    // A name that is taken (an earlier run with the same tag, or another
    // process) is left alone and the next number tried. The bound only
    // stops a file system that claims every name is taken.
    platform::Status s = platform::Status::error(EEXIST);
    std::string name;
    for (int attempt = 0; attempt < 1000000 && s.alreadyExists(); ++attempt) {
      name = nextCaptureName(naming_);
      s = file.giveName(name);
    }
    if (!s.ok()) return fail(folder_ + "/" + name, s);
    named_.push_back(name);
    console_.write(folder_ + "/" + name + "\n");
  }
  if (platform::Status s = platform::syncDirectory(dir_); !s.ok()) return fail(folder_, s);
  return true;
}

void CaptureBatch::endUnit() { named_.clear(); }

void CaptureBatch::discard(Sink& error) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    dropJobs_ = true;
    waitForWrites(lock);
    dropJobs_ = false;
    // Files without a name vanish as they are closed; hidden names go.
    written_.clear();
  }
  for (const std::string& name : named_) {
    // A file that stays is a second copy of a message that goes back to
    // the queue: never a loss, but worth a word.
    platform::Status removed = platform::removeFileAt(dir_, name);
    if (!removed.ok())
      error.write(format("Unable to remove %s: %s\n", (folder_ + "/" + name).c_str(), removed.text().c_str()));
  }
  named_.clear();
}

}  // namespace cap
