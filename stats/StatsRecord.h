#pragma once
// The player's statistics: what each finished game adds and the figures the statistics screen
// shows. Kept in its own file beside the saved records (which it never touches), as JSON.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace memoria::stats {

enum class Mode { Quick = 0, Ladder = 1, TwoPlayer = 2, Online = 3, Computer = 4 };
inline constexpr int kModes = 5;
inline constexpr std::size_t kChartScores = 50;  // scores kept per mode for the chart
inline constexpr int kLadderPerPage = 16;         // levels on one page of the ladder

struct ModeFigures {
  int played = 0;
  int won = 0;
  std::vector<int> scores;  // the last kChartScores, oldest first
};

// Times of the boards of one quick-game size that were cleared.
struct SizeFigures {
  int cleared = 0;
  double totalSeconds = 0;
  double bestSeconds = 0;  // meaningful when cleared > 0
  double AverageSeconds() const { return cleared > 0 ? totalSeconds / cleared : 0; }
};

struct Streak {
  int current = 0;
  int best = 0;
  void Add(bool won);
};

struct Record {
  std::array<ModeFigures, kModes> modes{};
  std::map<std::string, SizeFigures> quickSizes;  // by board size, "4x4"
  std::map<int, int> ladderStars;                 // best stars by ladder level
  int longestCombo = 0;                           // most pairs in a row in one game
  Streak online;                                  // against other players
  Streak computer;                                // online against the computer

  const ModeFigures& Of(Mode mode) const { return modes[static_cast<std::size_t>(mode)]; }
  ModeFigures& Of(Mode mode) { return modes[static_cast<std::size_t>(mode)]; }
  // Stars of the ladder's page (0-based).
  int StarsOnPage(int page) const;
  int Pages() const;  // pages with at least one level played
};

// What each finished game adds. `combo` is the longest run of pairs in a row in that game.
void AddQuick(Record& record, const std::string& size, bool cleared, double seconds, int score, int combo);
void AddLadder(Record& record, int level, bool cleared, int stars, int score, int combo);
// Two players on one device: player 1's wins count as won; a draw is played, not won.
void AddTwoPlayer(Record& record, int scoreFirst, int scoreSecond, int combo);
// Online: against another player or the computer (each with its own streak).
void AddOnline(Record& record, bool againstComputer, bool won, int score, int combo);

std::string Encode(const Record& record);
// nullopt when the text is not a statistics record; figures out of range are brought back
// into range (a hand-edited file may hold anything).
std::optional<Record> Decode(std::string_view text, std::string* error = nullptr);

}  // namespace memoria::stats
