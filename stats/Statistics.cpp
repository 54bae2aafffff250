/*
 * Ties the player's Record to its file in the data folder. Each Add method takes the same three
 * steps: Load, the free function of the same name that changes record_, then Save of the whole
 * record. Load has to come first, because a save before it would replace the earlier games with an
 * almost empty record. Failed reads end in an empty record and failed writes in a log line and a
 * fault report, so the game that just finished carries on.
 */
#include "stats/Statistics.h"

#include <typeindex>

#include "engine/AtomicFile.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SaveFaults.h"

namespace memoria::stats {

namespace {
constexpr std::size_t kMaxBytes = 1u << 20;  // a full record is a few kilobytes
}

Record LoadRecord(const std::filesystem::path& path, Logger& log, SaveFaults* faults) {
  ReadFailure failure = ReadFailure::None;
  std::optional<std::string> bytes = ReadWholeFile(path, kMaxBytes, &failure);
  // Nothing there, or a link that leads nowhere: a first start.
  if (!bytes && failure == ReadFailure::Absent) return {};
  std::string error;
  // Bytes that decode return here; otherwise `error` holds Decode's reason, or one chosen from
  // `failure` when there were no bytes.
  if (bytes) {
    if (std::optional<Record> record = Decode(*bytes, &error)) return *record;
  } else {
    error = failure == ReadFailure::TooBig ? "demasiado grande" : failure == ReadFailure::NotARegularFile ? "no es un archivo normal"
                                                                                              : "no se puede leer";
  }
  const std::filesystem::path aside = SetAsideBadFile(path);
  if (faults) faults->Report(SaveFaults::Kind::SetAside);
  log.Warningf("Estadísticas dañadas ({}): {}; se empieza de nuevo{}", path.string(), error,
               aside.empty() ? std::string() : ", copia en " + aside.string());
  // Not moved: it stays as it is, and no save writes over it (see SetAsideBadFile).
  return {};
}

bool SaveRecord(const std::filesystem::path& path, const Record& record, Logger& log, SaveFaults* faults) {
  std::error_code ec;
  // The error_code overload does not throw for a folder that cannot be made; the write below then
  // fails and is reported.
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::string error = WriteFileAtomically(path, Encode(record));
  if (error.empty()) return true;
  log.Errorf("No se pudieron guardar las estadísticas ({}): {}", path.string(), error);
  if (faults) faults->Report(SaveFaults::Kind::SaveFailed);
  return false;
}

Statistics& Statistics::Instance(Engine& engine) { return InstanceOf<Statistics>(engine, "StatisticsContainer"); }

void Statistics::Awake() {
  const auto type = std::type_index(typeid(Statistics));
  // A second copy destroys its whole game object and returns before registering, so the record
  // already loaded stays the one in use.
  if (Component* existing = engine().RegisteredInstance(type); existing && existing != this) {
    engine().Destroy(&gameObject());
    return;
  }
  engine().RegisterInstance(type, this);
  engine().DontDestroyOnLoad(&gameObject());
}

std::filesystem::path Statistics::path() const { return engine().dataFolder() / kStatsFile; }

void Statistics::Load() {
  if (loaded_) return;
  // Set before reading, so the file is read at most once; a second read would drop games held only
  // in record_.
  loaded_ = true;
  if (engine().dataFolder().empty()) return;  // nowhere to keep it: this run's games only
  RemoveStaleTemporaries(path());
  record_ = LoadRecord(path(), engine().log(), &engine().saveFaults());
}

void Statistics::Save() {
  // Without a data folder path() would be a bare file name in the working directory. A failed save
  // loses nothing in memory: the next one writes the whole record again.
  if (!engine().dataFolder().empty()) SaveRecord(path(), record_, engine().log(), &engine().saveFaults());
}

const Record& Statistics::record() {
  Load();
  return record_;
}

void Statistics::AddQuick(const std::string& size, bool cleared, double seconds, int score, int combo) {
  Load();
  // The qualifier is needed, since the member of the same name hides the free function.
  stats::AddQuick(record_, size, cleared, seconds, score, combo);
  Save();
}

void Statistics::AddLadder(int level, bool cleared, int stars, int score, int combo) {
  Load();
  stats::AddLadder(record_, level, cleared, stars, score, combo);
  Save();
}

void Statistics::AddTwoPlayer(int scoreFirst, int scoreSecond, int combo) {
  Load();
  stats::AddTwoPlayer(record_, scoreFirst, scoreSecond, combo);
  Save();
}

void Statistics::AddOnline(bool againstComputer, bool won, int score, int combo) {
  Load();
  stats::AddOnline(record_, againstComputer, won, score, combo);
  Save();
}

}  // namespace memoria::stats
