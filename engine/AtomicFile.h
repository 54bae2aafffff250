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

// Whole file as bytes; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Renames a file that could not be decoded to "<name>.bad" (replacing an older one) so it is
// kept for inspection instead of being overwritten. Returns the new path, or empty on failure.
std::filesystem::path SetAsideBadFile(const std::filesystem::path& path);

}  // namespace memoria
