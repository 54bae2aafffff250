// Any bytes as the statistics file: refused (to be set aside), or a record whose figures are in
// range and survive being written and read again unchanged.
#include <cstdint>
#include <cstdlib>

#include "stats/StatsRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria::stats;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto record = Decode(text, &error);
  if (!record) {
    if (error.empty()) std::abort();  // every refusal says why
    return 0;
  }
  for (const ModeFigures& m : record->modes)
    if (m.played < 0 || m.won < 0 || m.won > m.played || m.scores.size() > kChartScores) std::abort();
  for (const auto& [level, stars] : record->ladderStars)
    if (level <= 0 || stars < 0 || stars > 3) std::abort();
  if (record->longestCombo < 0 || record->online.best < record->online.current) std::abort();
  // Written and read back: the same figures.
  const std::string written = Encode(*record);
  const auto back = Decode(written, &error);
  if (!back || Encode(*back) != written) std::abort();
  // Played on (no count may wrap round), it is still a file the next start reads.
  Record played = *record;
  AddQuick(played, "4x4", true, 30, 100, 3);
  AddLadder(played, 1, true, 3, 900, 2);
  AddTwoPlayer(played, 4, 2, 1);
  AddOnline(played, false, true, 10, 1);
  AddOnline(played, true, false, 0, 0);
  if (!Decode(Encode(played), &error)) std::abort();
  return 0;
}
