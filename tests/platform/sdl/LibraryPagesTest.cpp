#include "platform/sdl/LibraryPages.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace memoria::sdl {
namespace {

#ifdef __linux__
// Resident KiB of the mapping that starts at `at`, from /proc/self/smaps; -1 when there is none.
long ResidentAt(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2 && line.find('-') < line.find(' ')) {
      inside = begin == reinterpret_cast<std::uintptr_t>(at);
      continue;
    }
    long kib = 0;
    if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) return kib;
  }
  return -1;
}

// Three private mappings: the named library's clean pages (let go), the same file with pages
// written and then made read-only, as relocated data is (kept: dropping them would lose what was
// written), and another file (not named: kept). Every mapping reads as before afterwards.
TEST(LibraryPages, OnlyTheNamedLibrariesCleanPagesAreLetGo) {
  const auto dir = testing::MakeTempDir();
  constexpr std::size_t kSize = 64 * 4096;
  std::vector<unsigned char> bytes(kSize);
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  for (const char* name : {"libdrawing-test.so.1", "libother-test.so.1"})
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kSize);
  const auto open = [&](const char* name, int protection) {
    const int fd = ::open((dir / name).c_str(), O_RDONLY);
    void* p = mmap(nullptr, kSize, protection, MAP_PRIVATE, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  };
  unsigned char* clean = open("libdrawing-test.so.1", PROT_READ);
  unsigned char* copied = open("libdrawing-test.so.1", PROT_READ | PROT_WRITE);
  unsigned char* other = open("libother-test.so.1", PROT_READ);
  ASSERT_TRUE(clean && copied && other);
  unsigned sum = 0;
  for (std::size_t i = 0; i < kSize; i += 4096) sum += clean[i] + other[i];
  for (std::size_t i = 0; i < kSize; i += 4096) copied[i] = 0xAB;
  ASSERT_EQ(mprotect(copied, kSize, PROT_READ), 0);
  ASSERT_GE(ResidentAt(clean), 200) << sum;
  const long otherBefore = ResidentAt(other);

  const std::size_t released = ReleaseLibraryPages({"libdrawing-test"});

  EXPECT_GE(released, 200u);
  EXPECT_EQ(ResidentAt(clean), 0) << "the clean pages are no longer held";
  EXPECT_EQ(ResidentAt(other), otherBefore) << "a library not named keeps its pages";
  EXPECT_GE(ResidentAt(copied), 200) << "pages with private copies are kept";
  int wrongClean = 0, wrongCopied = 0, wrongOther = 0;
  for (std::size_t i = 0; i < kSize; ++i) {
    wrongClean += clean[i] != bytes[i];
    wrongOther += other[i] != bytes[i];
    wrongCopied += copied[i] != (i % 4096 == 0 ? 0xAB : bytes[i]);
  }
  EXPECT_EQ(wrongClean, 0) << "pages let go read back from the file";
  EXPECT_EQ(wrongCopied, 0) << "what was written stays";
  EXPECT_EQ(wrongOther, 0);
  for (unsigned char* p : {clean, copied, other}) munmap(p, kSize);
}
#endif

}  // namespace
}  // namespace memoria::sdl
