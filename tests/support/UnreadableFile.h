#pragma once
// A file this process may not read, as for a player whose file is not theirs to open: mode 000,
// and when the tests run as root (whom permission bits do not stop) the capabilities that pass
// over them are dropped from this thread's effective set, and so from every thread it starts,
// until the guard goes. The folder stays writable, as a player's own folder is. Where neither
// works, `why` says so, for the test to skip.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace memoria::testing {

class UnreadableFile {
 public:
  explicit UnreadableFile(const std::filesystem::path& file) : file_(file) {
    if (::chmod(file.c_str(), 0) != 0) {
      why_ = std::string("chmod: ") + std::strerror(errno);
      return;
    }
    if (::geteuid() == 0 && !Drop()) return;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      why_ = "the file can still be read by this user";
      return;
    }
    ok_ = true;
  }
  ~UnreadableFile() {
    if (dropped_) Restore();
  }
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  static constexpr unsigned kBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  bool Drop() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) {
      why_ = std::string("capget: ") + std::strerror(errno);
      return false;
    }
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~kBits;
    if (::syscall(SYS_capset, &header_, reduced) != 0) {
      why_ = std::string("capset: ") + std::strerror(errno);
      return false;
    }
    dropped_ = true;
    return true;
  }
  void Restore() { ::syscall(SYS_capset, &header_, saved_); }

  std::filesystem::path file_;
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = false;
  bool dropped_ = false;
  std::string why_;
};

}  // namespace memoria::testing
