// A shared library loaded at run time and the addresses of its symbols.
#pragma once

#include <string>

namespace cap::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();  // unloads the library unless keepLoaded() was called

  // Loads the library at `path` (resolved as dlopen resolves it: a name
  // without "/" is searched for on the library path). On failure `error`
  // says why.
  bool open(const std::string& path, std::string& error);
  // The address of the symbol `name`, or null.
  void* symbol(const char* name) const;
  // Keeps the library loaded for the life of the process.
  void keepLoaded() { handle_ = nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace cap::platform
