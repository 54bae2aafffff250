#pragma once
// The device's record of unlocked achievements and the identifiers of the achievement keys.
// The game data manager installs the real one; until then an in-memory record stands in.
#include <map>
#include <memory>
#include <set>
#include <string>

namespace memoria {

class Engine;

class IAchievementRecord {
 public:
  virtual ~IAchievementRecord() = default;
  // The configured identifier of an achievement key.
  virtual std::string IdLogro(const std::string& clave) const = 0;
  virtual bool LogroDesbloqueado(const std::string& id) const = 0;
  virtual void DesbloquearLogro(const std::string& id) = 0;
};

class MemoryAchievementRecord : public IAchievementRecord {
 public:
  std::map<std::string, std::string> ids;  // key -> identifier; a missing key is its own identifier
  std::set<std::string> desbloqueados;

  std::string IdLogro(const std::string& clave) const override;
  bool LogroDesbloqueado(const std::string& id) const override { return desbloqueados.contains(id); }
  void DesbloquearLogro(const std::string& id) override { desbloqueados.insert(id); }
};

// The world's record (an in-memory one until another is installed).
IAchievementRecord& AchievementRecordOf(Engine& engine);
void SetAchievementRecord(Engine& engine, std::shared_ptr<IAchievementRecord> record);

}  // namespace memoria
