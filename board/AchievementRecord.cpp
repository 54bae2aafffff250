/*
 * Reaches the achievement record through a slot in the engine's services; installing another
 * copies no unlocks across.
 */
#include "board/AchievementRecord.h"

#include "engine/Engine.h"

namespace memoria {
namespace {
struct AchievementRecordSlot {
  std::shared_ptr<IAchievementRecord> record = std::make_shared<MemoryAchievementRecord>();
};
}  // namespace

std::string MemoryAchievementRecord::IdLogro(const std::string& clave) const {
  auto it = ids.find(clave);
  return it == ids.end() ? clave : it->second;
}

// Fetch this again after SetAchievementRecord, which may destroy the record behind an earlier
// reference.
IAchievementRecord& AchievementRecordOf(Engine& engine) { return *engine.Service<AchievementRecordSlot>().record; }

void SetAchievementRecord(Engine& engine, std::shared_ptr<IAchievementRecord> record) {
  // Null leaves the current record in place, so AchievementRecordOf can dereference without a
  // check.
  if (record) engine.Service<AchievementRecordSlot>().record = std::move(record);
}

}  // namespace memoria
