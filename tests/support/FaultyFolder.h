#pragma once
// A data folder that fails the way a player's disk does: read-only, full, or replaced by a file.
// Read-only and full are real: the folder is a small tmpfs of its own, remounted read-only or
// filled to the last byte (root ignores permission bits, so a chmod would prove nothing). Where
// this process may not mount, the read-only fault falls back to permission bits for a normal
// user, and a fault that cannot be made says why, for the test to skip.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace memoria::testing {

class FaultyFolder {
 public:
  enum class Fault { ReadOnly, Full, ReplacedByFile };
  static const char* Name(Fault f) {
    return f == Fault::ReadOnly ? "ReadOnly" : f == Fault::Full ? "Full" : "ReplacedByFile";
  }

  FaultyFolder(std::filesystem::path folder, Fault fault, std::size_t bytes = 1u << 20)
      : folder_(std::move(folder)), fault_(fault), options_("size=" + std::to_string(bytes) + ",mode=0755") {
    std::filesystem::create_directories(folder_);
    if (fault_ == Fault::ReplacedByFile) return;
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) == 0) mounted_ = true;
    else mountError_ = std::strerror(errno);
  }
  ~FaultyFolder() {
    if (chmodded_) ::chmod(folder_.c_str(), 0755);
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  FaultyFolder(const FaultyFolder&) = delete;
  FaultyFolder& operator=(const FaultyFolder&) = delete;

  // Whether the fault can be made here; else `why`.
  bool Possible(std::string& why) const {
    if (fault_ == Fault::ReplacedByFile || mounted_) return true;
    if (fault_ == Fault::ReadOnly && ::geteuid() != 0) return true;
    why = "cannot mount a tmpfs here (" + mountError_ + ")";
    return false;
  }

  // Undoes the fault: writable again, the filler gone, the folder back in its place.
  bool Heal(std::string& why) {
    switch (fault_) {
      case Fault::ReadOnly:
        if (chmodded_) {
          chmodded_ = false;
          return ::chmod(folder_.c_str(), 0755) == 0 || Fail(why, "chmod");
        }
        return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, options_.c_str()) == 0 ||
               Fail(why, "remount read-write");
      case Fault::Full:
        return ::unlink((folder_ / "filler").c_str()) == 0 || Fail(why, "remove the filler");
      case Fault::ReplacedByFile: {
        std::error_code ec;
        std::filesystem::remove(folder_, ec);
        std::filesystem::rename(moved(), folder_, ec);
        if (ec) why = "rename back: " + ec.message();
        return !ec;
      }
    }
    return false;
  }

  // Fills what room there is again (the filler only grows): a disk that stays full even when
  // the program under test frees some of it, as SQLite does when it cuts its log back.
  bool TopUp(std::string& why) {
    const std::filesystem::path filler = folder_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(why, "open filler");
    const std::string block(4096, 'x');
    for (;;) {
      if (::write(fd, block.data(), block.size()) < 0) break;
    }
    const bool full = errno == ENOSPC;
    // The last bytes of a page: a write of even one more byte is refused.
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full || Fail(why, "fill");
  }

  // Where the old folder went when it was replaced by a file.
  std::filesystem::path moved() const { return folder_.string() + ".moved"; }

  // Makes the fault; false with `why` when this machine cannot.
  bool Apply(std::string& why) {
    if (!Possible(why)) return false;
    switch (fault_) {
      case Fault::ReadOnly:
        if (mounted_) {
          const std::string ro = options_;
          if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, ro.c_str()) != 0)
            return Fail(why, "remount read-only");
          return true;
        }
        if (::chmod(folder_.c_str(), 0555) != 0) return Fail(why, "chmod");
        chmodded_ = true;
        return true;
      case Fault::Full:
        return TopUp(why);
      case Fault::ReplacedByFile: {
        std::error_code ec;
        std::filesystem::rename(folder_, moved(), ec);
        if (ec) {
          why = "rename: " + ec.message();
          return false;
        }
        const int fd = ::open(folder_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return Fail(why, "create the file");
        const bool wrote = ::write(fd, "not a folder\n", 13) == 13;
        ::close(fd);
        return wrote || Fail(why, "write the file");
      }
    }
    return false;
  }

 private:
  static bool Fail(std::string& why, const char* what) {
    why = std::string(what) + ": " + std::strerror(errno);
    return false;
  }
  std::filesystem::path folder_;
  Fault fault_;
  std::string options_;
  bool mounted_ = false;
  bool chmodded_ = false;
  std::string mountError_;
};

}  // namespace memoria::testing
