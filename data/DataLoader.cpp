#include "data/DataLoader.h"

#include "engine/AtomicFile.h"

#include <future>
#include <stdexcept>
#include <system_error>

namespace memoria {
namespace {

// A load that failed in an unexpected way (out of memory, a thread that could not start)
// leaves its result missing; a new record takes its place.
template <class T>
T ValueOrNew(std::future<T>& pending) {
  try {
    return pending.get();
  } catch (...) {
    return T{};
  }
}

}  // namespace

DataLoader::~DataLoader() {
  if (worker_.joinable()) worker_.join();
}

DataLoader::Results DataLoader::LoadNow(const std::filesystem::path& configPath, const std::filesystem::path& gamePath,
                                          const CargaDatosContext& context) {
  Results results;
  RemoveStaleTemporaries(configPath);
  RemoveStaleTemporaries(gamePath);
  results.config = CargarDatosConfig(configPath, context.logger, context.faults);
  results.datos = CargarDatosLocal(gamePath, context);
  return results;
}

void DataLoader::StartAsync(std::filesystem::path configPath, std::filesystem::path gamePath, CargaDatosContext context) {
  if (started_) return;
  started_ = true;
  RemoveStaleTemporaries(configPath);
  RemoveStaleTemporaries(gamePath);
  // The worker is the continuation: it waits for both loads, stores them, then raises the flag.
  worker_ = std::thread([this, configPath = std::move(configPath), gamePath = std::move(gamePath),
                         context = std::move(context)] {
    Results results;
    try {
      auto config = std::async(std::launch::async, [&] { return CargarDatosConfig(configPath, context.logger, context.faults); });
      auto datos = std::async(std::launch::async, [&] { return CargarDatosLocal(gamePath, context); });
      results.config = ValueOrNew(config);
      results.datos = ValueOrNew(datos);
    } catch (const std::system_error&) {
      // No thread to spare: load here instead, startup must still complete.
      results = LoadNow(configPath, gamePath, context);
    }
    results_ = std::move(results);
    ready_.store(true, std::memory_order_release);
  });
}

DataLoader::Results DataLoader::TakeResults() {
  if (!Ready() || !results_) throw std::logic_error("DataLoader results taken before they were ready");
  Results out = std::move(*results_);
  results_.reset();
  return out;
}

}  // namespace memoria
