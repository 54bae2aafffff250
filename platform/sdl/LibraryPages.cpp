/*
 * Reads the kernel's list of this process's mappings into a table, then asks the kernel to drop
 * the pages of those that qualify. The table is complete before the first drop, so the figures
 * come from one reading. On systems other than Linux it does nothing and returns 0.
 */
#include "platform/sdl/LibraryPages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace memoria::sdl {

std::size_t ReleaseLibraryPages(const std::vector<std::string_view>& names) {
#ifdef __linux__
  struct Mapping {
    std::uintptr_t begin = 0, end = 0;
    bool candidate = false;
    std::size_t rss = 0, privateCopies = 0;
  };
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  // A header line opens a mapping and the field lines after it describe that same mapping, so they
  // are stored in the last entry.
  while (std::getline(smaps, line)) {
    unsigned long long begin = 0, end = 0;
    char perms[8] = {};
    int path = 0;
    // "begin-end perms offset dev inode path": a new mapping.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &begin, &end, perms, &path) >= 3 && line.find('-') < line.find(' ')) {
      Mapping m{static_cast<std::uintptr_t>(begin), static_cast<std::uintptr_t>(end), false, 0, 0};
      const std::string_view file = path > 0 && static_cast<std::size_t>(path) <= line.size() ? std::string_view(line).substr(static_cast<std::size_t>(path)) : "";
      // With no slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole name.
      // "/usr/lib/librsvg-2.so.2" becomes "librsvg-2.so.2", which the prefix "librsvg-2.so"
      // matches.
      const std::string_view base = file.substr(std::min(file.size(), file.rfind('/') + 1));
      // Permissions read like "r-xp": position 1 is the write flag and position 3 tells private
      // (p) from shared (s).
      m.candidate = perms[1] != 'w' && perms[3] == 'p' &&
                    std::any_of(names.begin(), names.end(), [&](std::string_view n) { return !n.empty() && base.substr(0, n.size()) == n; });
      mappings.push_back(m);
      continue;
    }
    if (mappings.empty()) continue;
    std::size_t kib = 0;
    if (std::sscanf(line.c_str(), "Rss: %zu kB", &kib) == 1) mappings.back().rss = kib;
    else if (std::sscanf(line.c_str(), "Anonymous: %zu kB", &kib) == 1) mappings.back().privateCopies = kib;
  }
  std::size_t released = 0;
  for (const Mapping& m : mappings) {
    if (!m.candidate || m.privateCopies > 0 || m.rss == 0) continue;
    // Clean pages of a file: dropped here, read back from the file cache when next touched.
    if (madvise(reinterpret_cast<void*>(m.begin), m.end - m.begin, MADV_DONTNEED) == 0) released += m.rss;
  }
  return released;
#else
  (void)names;
  return 0;
#endif
}

}  // namespace memoria::sdl
