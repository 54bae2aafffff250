#pragma once
// Loads the settings and the game data at startup, either on the calling thread or on two
// background threads. The background results are published by storing them and then setting
// a flag with release semantics; a reader that sees Ready() (acquire) may take them, so no lock
// is needed on either side.
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "data/RecordFiles.h"

namespace memoria {

class DataLoader {
 public:
  struct Results {
    DatosConfig config;
    DatosAGuardar datos;
  };

  DataLoader() = default;
  ~DataLoader();  // waits for the background loads
  DataLoader(const DataLoader&) = delete;
  DataLoader& operator=(const DataLoader&) = delete;

  // Both loads on the calling thread.
  static Results LoadNow(const std::filesystem::path& configPath, const std::filesystem::path& gamePath,
                         const CargaDatosContext& context);

  // Starts both loads, each on its own thread; a later call does nothing. The context is copied;
  // its logger and remote-value function are used from the background threads.
  void StartAsync(std::filesystem::path configPath, std::filesystem::path gamePath, CargaDatosContext context);
  bool Started() const { return started_; }
  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  // Only once Ready() has returned true; moves the results out.
  Results TakeResults();

 private:
  bool started_ = false;
  std::thread worker_;
  std::optional<Results> results_;
  std::atomic<bool> ready_{false};
};

}  // namespace memoria
