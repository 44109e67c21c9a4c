// dlopen/dlsym behind the platform layer.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace cap::platform {

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

bool DynamicLibrary::open(const std::string& path, std::string& error) {
  // Clears any earlier error text, so the dlerror read below describes only this dlopen.
  dlerror();
  // RTLD_NOW resolves every symbol now, so a missing one fails the open rather than a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error = why ? why : "unknown error";
    return false;
  }
  return true;
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace cap::platform
