#pragma once
// Whole-file writes that never leave a torn file: the content goes to a temporary file in the
// same folder, is flushed to disk, and is then renamed over the target in one step. A crash at
// any point leaves either the old content or the new one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace memoria {

// Returns an empty string on success, else a description of what failed (the target is untouched).
std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporary files that writes of `target` left behind when their process died
// mid-write. Temporaries of live processes are kept. Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);

// Absent: nothing at the path, or a link that leads nowhere (to nothing, or round in a loop).
// CannotOpen: something is there that this user may not open (its mode, its folder's).
enum class ReadFailure { None, Absent, CannotOpen, NotARegularFile, TooBig, ReadError };

// Far above anything the game reads whole; every read stops at a limit.
inline constexpr std::size_t kReadLimitBytes = 64u << 20;

// A read that found something in the file's place and could not use it (a file it may not
// open, a folder, a device, a huge file): to set aside, never to write over as if absent.
inline bool IsDamage(ReadFailure failure) { return failure != ReadFailure::None && failure != ReadFailure::Absent; }

// A regular file's bytes (a link to one is followed); nullopt when it cannot be opened or read.
// Anything else in its place (a folder, a pipe, a device) is refused without blocking, and a
// file longer than `maxBytes` is refused without reading past the limit. `failure` says why.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes = kReadLimitBytes,
                                         ReadFailure* failure = nullptr);

// Renames a file that could not be decoded so it is kept for inspection instead of being
// overwritten: to "<name>.bad", or when that is taken to "<name>.2.bad", "<name>.3.bad"... so an
// earlier copy is never replaced. Returns the new path, or empty on failure; a file that could
// not be moved away is then kept from WriteFileAtomically for the rest of the process, so what
// could not be read is never written over.
std::filesystem::path SetAsideBadFile(const std::filesystem::path& path);

}  // namespace memoria
