#include "localqm/unit_record.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "localqm/failure.h"
#include "localqm/ids.h"
#include "platform/durable.h"
#include "platform/files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

constexpr std::size_t kRecordLimit = std::size_t{64} << 20;

std::string hexText(const std::string& s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) out += hex(c, 2);
  return out;
}

std::optional<std::string> fromHex(std::string_view s) {
  if (s.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// The words of one line, split at single spaces.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t space = line.find(' ', start);
    out.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) return out;
    start = space + 1;
  }
}

// The longest names a record holds: a queue's is an MQ object name, a
// file's what one directory entry can hold.
constexpr std::size_t kQueueNameLimit = 48;
constexpr std::size_t kFileNameLimit = 255;

// A name that stays inside the directory it is taken in: not empty, not
// "." or "..", without "/", and without a zero byte (a system call would
// end the name there: "..\0x" would be "..").
bool plainName(const std::string& name, std::size_t limit) {
  return !name.empty() && name.size() <= limit && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string recordName(const std::string& owner, std::uint64_t unit) { return ".u" + owner + "." + hex(unit, 16); }

std::optional<std::string> recordOwner(const std::string& name) {
  if (name.size() < 2 + 1 + 16 || name.compare(0, 2, ".u") != 0) return std::nullopt;
  std::size_t dot = name.size() - 17;
  if (name[dot] != '.' || !isHex(name, dot + 1, 16)) return std::nullopt;
  std::string owner = name.substr(2, dot - 2);
  if (!isOwnerToken(owner)) return std::nullopt;
  return owner;
}

std::string encodeRecord(const UnitRecord& record) {
  std::string out = record.persistent ? "unit persistent\n" : "unit transient\n";
  for (const UnitEntry& e : record.entries) {
    out += e.kind == UnitEntry::Kind::Publish ? "P " : "G ";
    out += hexText(e.queue) + " " + hexText(e.file) + "\n";
  }
  out += "end " + std::to_string(record.entries.size()) + "\n";
  return out;
}

std::optional<UnitRecord> decodeRecord(ByteView bytes) {
  std::string_view text = bytes.chars();
  UnitRecord record;
  std::set<std::pair<std::string, std::string>> named;  // queue and file
  bool first = true;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;  // cut short
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    std::vector<std::string_view> w = words(line);
    if (first) {
      if (w.size() != 2 || w[0] != "unit" || (w[1] != "persistent" && w[1] != "transient")) return std::nullopt;
      record.persistent = w[1] == "persistent";
      first = false;
      continue;
    }
    if (w.size() == 2 && w[0] == "end") {
      // The last line, counting the entries: a record cut anywhere before
      // it is no record. Its newline is the last byte written, so a cut
      // never leaves a whole end line; zeros after it are only what a
      // file system may show past the written bytes, and the unit is
      // whole. Anything else after it is no record.
      if (text.find_first_not_of('\0') != std::string_view::npos) return std::nullopt;
      if (w[1] != std::to_string(record.entries.size())) return std::nullopt;
      return record;
    }
    if (w.size() != 3 || (w[0] != "P" && w[0] != "G")) return std::nullopt;
    std::optional<std::string> queue = fromHex(w[1]), file = fromHex(w[2]);
    if (!queue || !file || !plainName(*queue, kQueueNameLimit) || !usableAsDirectory(*queue) ||
        !plainName(*file, kFileNameLimit))
      return std::nullopt;
    // A commit names each file once, as a put or as a claim.
    if (!named.insert({*queue, *file}).second) return std::nullopt;
    record.entries.push_back({w[0] == "P" ? UnitEntry::Kind::Publish : UnitEntry::Kind::Remove, *queue, *file});
  }
  return std::nullopt;
}

fs::Status writeRecord(const fs::Directory& qm, const std::string& name, const UnitRecord& record, bool& made) {
  fs::FileHandle file;
  fs::Status s = fs::createFileAt(qm, name, 0600, file);
  made = s.ok();
  if (!s.ok()) {
    noteSystemFailure("create", qm.pathOf(name), s);
    return s;
  }
  std::string text = encodeRecord(record);
  s = fs::writeAll(file, ByteView::of(text));
  if (s.ok() && record.persistent) s = fs::syncFile(file);
  s = fs::firstFailure(s, file.close());
  if (!s.ok()) {
    noteSystemFailure("write", qm.pathOf(name), s);
    return s;
  }
  if (record.persistent) {
    s = fs::syncDirectory(qm);
    if (!s.ok()) noteSystemFailure("sync", qm.path(), s);
  }
  return s;
}

fs::Status readRecord(const fs::Directory& qm, const std::string& name, UnitRecord& record) {
  fs::FileHandle file;
  fs::Status s = openOwnFile(qm, name, fs::Access::Read, file);
  if (!s.ok()) return s;
  std::vector<std::uint8_t> bytes;
  s = fs::readAll(file, kRecordLimit, bytes);
  if (!s.ok()) return s;
  std::optional<UnitRecord> decoded = decodeRecord(ByteView(bytes.data(), bytes.size()));
  if (!decoded) return fs::Status::error(EBADMSG);
  record = std::move(*decoded);
  return fs::Status();
}

fs::Status carryOut(const fs::Directory& qm, const std::string& owner, const UnitRecord& record, QueueMap& queues) {
  auto queueNamed = [&](const std::string& name, QueueState*& out) -> fs::Status {
    std::shared_ptr<QueueState>& q = queues[name];
    if (!q) {
      auto fresh = std::make_shared<QueueState>();
      fs::Status s = openQueue(qm, name, *fresh);
      if (!s.ok()) {
        queues.erase(name);
        noteSystemFailure("open the queue folder", qm.pathOf(name), s);
        return s;
      }
      queues[name] = fresh;
      out = fresh.get();
      return s;
    }
    out = q.get();
    return fs::Status();
  };
  // The work directory of `owner` in a queue; none when it is gone (what
  // the record names there was done before).
  auto workOf = [&](QueueState& q, const fs::Directory*& out) -> fs::Status {
    fs::Status s = workDirectory(q, owner, false, out);
    return s.missing() ? fs::Status() : s;
  };
  // The puts, in their order, queue by queue.
  std::vector<std::string> order;
  for (const UnitEntry& e : record.entries)
    if (e.kind == UnitEntry::Kind::Publish && std::find(order.begin(), order.end(), e.queue) == order.end())
      order.push_back(e.queue);
  for (const std::string& name : order) {
    QueueState* q = nullptr;
    fs::Status s = queueNamed(name, q);
    if (!s.ok()) return s;
    const fs::Directory* work = nullptr;
    s = workOf(*q, work);
    if (!s.ok()) return s;
    if (!work) continue;
    std::vector<std::string> files;
    for (const UnitEntry& e : record.entries) {
      if (e.kind != UnitEntry::Kind::Publish || e.queue != name) continue;
      std::optional<fs::FileInfo> info = fs::fileInfoAt(*work, e.file);
      if (!info) continue;  // published before
      if (info->links > 1) {
        // Linked into the queue already by a rename that was a link and an
        // unlink: only the old name goes.
        s = fs::removeFileAt(*work, e.file);
        if (!s.ok()) return s;
        continue;
      }
      files.push_back(e.file);
    }
    std::size_t published = 0;
    s = publish(*q, *work, files, published);
    if (!s.ok()) {
      noteSystemFailure("publish a message in", q->dir, s);
      return s;
    }
  }
  for (const UnitEntry& e : record.entries) {
    if (e.kind != UnitEntry::Kind::Remove) continue;
    QueueState* q = nullptr;
    fs::Status s = queueNamed(e.queue, q);
    if (!s.ok()) return s;
    const fs::Directory* work = nullptr;
    s = workOf(*q, work);
    if (!s.ok()) return s;
    if (work) s = fs::removeFileAt(*work, e.file);
    if (!s.ok()) return s;
  }
  return fs::Status();
}

}  // namespace cap::localqm
