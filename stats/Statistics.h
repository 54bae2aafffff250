#pragma once
// The statistics record of this player, kept in "<data folder>/statistics.json". It loads on
// first use; every finished game is written at once, atomically. A file that cannot be read
// as a statistics record is set aside (numbered .bad copy) and the record starts anew: the
// statistics never stop a game.
//
// Game ends feed it: the quick game and the ladder (modes/LevelManager), two players
// (modes/LevelManagerVs). The online controller calls Statistics::Instance(engine).AddOnline(...)
// at the end of each online game, with againstComputer true for a game against the computer.
#include <filesystem>
#include <string>

#include "engine/Component.h"
#include "stats/StatsRecord.h"

namespace memoria {
class Engine;
class Logger;
class SaveFaults;
}  // namespace memoria

namespace memoria::stats {

inline constexpr const char* kStatsFile = "statistics.json";

// Reads the record at `path`; a missing file is a new record, a damaged one is set aside.
Record LoadRecord(const std::filesystem::path& path, Logger& log, SaveFaults* faults = nullptr);
// False (logged) when the file could not be written; the previous file is then untouched.
bool SaveRecord(const std::filesystem::path& path, const Record& record, Logger& log, SaveFaults* faults = nullptr);

class Statistics : public Component {
 public:
  static Statistics& Instance(Engine& engine);

  void Awake() override;

  const Record& record();
  std::filesystem::path path() const;

  void AddQuick(const std::string& size, bool cleared, double seconds, int score, int combo);
  void AddLadder(int level, bool cleared, int stars, int score, int combo);
  void AddTwoPlayer(int scoreFirst, int scoreSecond, int combo);
  void AddOnline(bool againstComputer, bool won, int score, int combo);

 private:
  void Load();
  void Save();
  bool loaded_ = false;
  Record record_;
};

}  // namespace memoria::stats
