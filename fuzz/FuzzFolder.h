#pragma once
// A private folder for targets whose decoder reads a file: each input is written to one path
// there, and whatever the decoder left behind (set-aside copies, caches) is cleared afterwards.
// The folder goes when the process ends: a campaign's jobs are thousands of processes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace memoria::fuzz {

inline const std::filesystem::path& Folder();

inline void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
}

inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    // Memory-backed when the machine has it: the atomic writes flush to disk on every input.
    const char* base = std::getenv("MEMORIA_FUZZ_TMP");
    std::filesystem::path root = base && *base ? base : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    auto path = root / ("memoria-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  // Registered once the folder is made, so it runs before the path itself is destroyed.
  static const bool removedAtExit = std::atexit(RemoveFolder) == 0;
  (void)removedAtExit;
  return folder;
}

inline std::filesystem::path WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const auto path = Folder() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return path;
}

inline void ClearFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec)) std::filesystem::remove_all(entry, ec);
}

}  // namespace memoria::fuzz
