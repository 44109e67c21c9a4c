// The POSIX implementation of file-name patterns.
#include "platform/patterns.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace cap::platform {
namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

std::string currentDirectory() {
  // getcwd fills a PATH_MAX buffer; a longer path or a removed working directory makes it fail,
  // giving "".
  std::string buf(PATH_MAX, '\0');
  if (!getcwd(buf.data(), buf.size())) return std::string();
  // Trims the zero bytes left after the path.
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::string directoryPrefix(std::string_view pattern) {
  std::size_t slash = pattern.rfind('/');
  if (slash != std::string_view::npos) return std::string(pattern.substr(0, slash + 1));
  // When the working directory cannot be had, this yields just "/".
  return currentDirectory() + "/";
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative matcher with one backtrack point for the last "*".
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch after a star, the star takes one more name character and matching restarts
      // just past it; e.g. "a*c" against "abbc" retries at n=2, then n=3, where "c" matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> expandPattern(std::string_view pattern) {
  std::vector<std::string> names;
  std::size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string_view::npos ? std::string(".") : std::string(pattern.substr(0, slash + 1));
  std::string_view last = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  // A pattern ending in "/" leaves nothing to match.
  if (last.empty() || last == "." || last == "..") return names;
  if (!hasWildcard(last)) {
    // One exact name: no need to list a directory that may be huge.
    struct stat st;
    std::string path = slash == std::string_view::npos ? std::string(last) : std::string(pattern);
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    if (lstat(path.c_str(), &st) == 0) names.emplace_back(last);
    return names;
  }
  DIR* d = opendir(dir.c_str());
  // An unreadable directory yields no names, the same as no match.
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (wildcardMatch(last, name)) names.emplace_back(name);
  }
  closedir(d);
  // readdir gives entries in no set order, hence the sort.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cap::platform
