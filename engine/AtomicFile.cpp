/*
 * Replaces files through a flushed temporary and a rename, reads files up to a size limit, and
 * moves unreadable ones out of the way. A path that SetAsideBadFile could not clear goes into a
 * process-wide set guarded by keptMutex, and WriteFileAtomically refuses that path until a later
 * call manages to move the file. The process id in a temporary's name lets RemoveStaleTemporaries
 * tell leftovers from writes still under way.
 */
#include "engine/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

namespace memoria {
namespace {

std::string ErrnoText(const char* what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Stays in the target's own folder because a rename cannot cross file systems.
// RemoveStaleTemporaries parses this name, so the two must change together.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream name;
  name << "." << target.filename().string() << ".tmp-" << ::getpid() << "-" << std::hex << rng();
  return target.parent_path() / name.str();
}

// Files that could not be read nor set aside: never replaced while this process runs.
std::mutex keptMutex;
// Paths are stored in lexically normal form, so "a/./b" and "a/b" meet as one entry; links are not
// resolved and a relative path stays relative.
std::set<std::filesystem::path>& Kept() {
  static std::set<std::filesystem::path> kept;
  return kept;
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  {
    std::lock_guard lock(keptMutex);
    if (Kept().contains(target.lexically_normal()))
      return "kept as found: " + target.string() + " could not be read nor set aside";
  }
  const std::filesystem::path temp = TemporaryBeside(target);
  // O_EXCL makes a name clash fail here instead of writing into another writer's temporary.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoText("cannot create", temp);

  std::size_t written = 0;
  // A write may take fewer bytes than asked, so each round goes on from what has been written.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is built first, since close and unlink may change errno.
      std::string error = ErrnoText("cannot write", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  // Must come before the rename, or a crash could leave the target's name on content that had not
  // reached the disk.
  if (::fsync(fd) != 0) {
    std::string error = ErrnoText("cannot flush", temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return error;
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::string error = ErrnoText("cannot replace", target);
    ::unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place, so a folder that cannot be opened is not reported as a
  // failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

int RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = "." + target.filename().string() + ".tmp-";
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::error_code ec;
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    // ".<name>.tmp-<pid>-<random>": a writer that still runs may be mid-write.
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 only tests whether the process exists, and EPERM means it does, under another user.
    // From ".save.tmp-412-9f" strtol yields 412, stopping at the dash. The pid > 0 test keeps zero
    // and negative numbers from kill, which would take them as process groups.
    if (pid > 0 && (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes, ReadFailure* failure) {
  auto fail = [failure](ReadFailure why) -> std::optional<std::string> {
    if (failure) *failure = why;
    return std::nullopt;
  };
  if (failure) *failure = ReadFailure::None;
  // Looked at before opening: opening a device can have effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return fail(errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? ReadFailure::Absent : ReadFailure::CannotOpen);
  if (!S_ISREG(st.st_mode)) return fail(ReadFailure::NotARegularFile);
  // Non-blocking, so a pipe swapped in meanwhile cannot hang the open; checked again on the
  // descriptor itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(ReadFailure::CannotOpen);
  // Closes the descriptor on each return below, early or not.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return fail(ReadFailure::ReadError);
  if (!S_ISREG(st.st_mode)) return fail(ReadFailure::NotARegularFile);
  // A file of exactly maxBytes is accepted.
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) return fail(ReadFailure::TooBig);

  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ReadFailure::ReadError);
    }
    if (n == 0) break;
    // The file may have grown since it was measured.
    if (content.size() + static_cast<std::size_t>(n) > maxBytes) return fail(ReadFailure::TooBig);
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

namespace {

std::filesystem::path MoveAside(const std::filesystem::path& path);

}  // namespace

std::filesystem::path SetAsideBadFile(const std::filesystem::path& path) {
  std::filesystem::path aside = MoveAside(path);
  std::lock_guard lock(keptMutex);
  if (!aside.empty()) {
    // The unreadable file has left this path, so saves may use it again.
    Kept().erase(path.lexically_normal());
  } else {
    // Kept unless it is known to be gone: a folder closed to this user cannot even say.
    std::error_code ec;
    // symlink_status looks at a link itself, so a link that leads nowhere still counts as present.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
      Kept().insert(path.lexically_normal());
  }
  return aside;
}

namespace {

std::filesystem::path MoveAside(const std::filesystem::path& path) {
  constexpr int kMaxCopies = 1000;
  for (int copy = 1; copy <= kMaxCopies; ++copy) {
    std::filesystem::path aside = path;
    aside += copy == 1 ? std::string(".bad") : "." + std::to_string(copy) + ".bad";
    // Never over an earlier copy: the rename refuses an existing target.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    // Other errors, such as a missing source or a denied folder, would meet the next names as
    // well, so the search ends.
    if (errno != EINVAL && errno != ENOSYS) return {};
    // A file system without the no-replace rename: look first (a small window, no worse).
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
    std::filesystem::rename(path, aside, ec);
    return ec ? std::filesystem::path{} : aside;
  }
  return {};
}

}  // namespace

}  // namespace memoria
