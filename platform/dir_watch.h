// A directory watch: wakes a waiting reader when a name arrives in or
// leaves a directory (inotify).
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace cap::platform {

class DirectoryWatch {
 public:
  struct Event {
    int watch = -1;
    std::string name;
    bool arrived = false;    // created or moved in
    bool left = false;       // deleted or moved out
    bool changed = false;    // written and closed, or its attributes changed
    bool directory = false;  // the name is a directory
    bool lost = false;       // events were lost, or the directory went away
  };
  DirectoryWatch() = default;
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  bool open();
  // A watch number for `dir`, or -1.
  int add(const std::string& dir);
  // Every event queued now, without waiting.
  void take(std::vector<Event>& out);
  // Waits until an event is queued or `timeoutMs` passed (-1: no limit).
  // Returns whether an event is queued.
  bool wait(int timeoutMs);

 private:
  FileHandle fd_;
};

}  // namespace cap::platform
