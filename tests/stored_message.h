// A message as it lies in a queue's folder, or a capture file: its
// descriptor (the default one when the file has none) and its body.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "mq/mqmd.h"
#include "tests/test_files.h"

namespace cap::testing {

struct StoredMessage {
  Mqmd md{};
  std::string body;
  bool hasDescriptor = false;
};

inline StoredMessage readStoredMessage(const std::filesystem::path& p) {
  std::string bytes = readFile(p);
  std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
  CaptureParts parts = splitCapture(MutableBytes(raw.data(), raw.size()));
  return {parts.md, std::string(parts.body.view().chars()), parts.hasDescriptor};
}

}  // namespace cap::testing
