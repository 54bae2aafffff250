/*
 * Does the arithmetic of the statistics and turns a Record into JSON text and back, without
 * touching a file. Each Add function feeds one mode through AddScore and raises longestCombo,
 * which all modes share. Encode goes through Stored, the shape on disk. Decode works in stages:
 * parse, recognise, check types, convert, then bring figures into range. The stages up to the
 * conversion can refuse the whole text, while the last one repairs or skips single values.
 */
#include "stats/StatsRecord.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/JsonRecord.h"

namespace memoria::stats {

MEMORIA_JSON_RECORD(ModeFigures, played, won, scores)
MEMORIA_JSON_RECORD(SizeFigures, cleared, totalSeconds, bestSeconds)
MEMORIA_JSON_RECORD(Streak, current, best)

namespace {

// On disk the modes are named, so a new mode never shifts the others.
const char* kModeNames[kModes] = {"quick", "ladder", "twoPlayer", "online", "computer"};

// ladderStars has text keys here because JSON object keys are text; the library would write a map
// with int keys as an array of pairs.
struct Stored {
  int version = 1;
  std::map<std::string, ModeFigures> modes;
  std::map<std::string, SizeFigures> quickSizes;
  std::map<std::string, int> ladderStars;
  int longestCombo = 0;
  Streak online;
  Streak computer;
};
MEMORIA_JSON_RECORD(Stored, version, modes, quickSizes, ladderStars, longestCombo, online, computer)

void AddScore(ModeFigures& figures, bool won, int score) {
  ++figures.played;
  if (won) ++figures.won;
  figures.scores.push_back(score);
  // One score is added per call, so at most the oldest one goes: the 51st score pushes out the
  // first.
  if (figures.scores.size() > kChartScores)
    figures.scores.erase(figures.scores.begin(), figures.scores.end() - static_cast<std::ptrdiff_t>(kChartScores));
}

// Counts read from the file are kept far below the largest int, so a game more never wraps one.
constexpr int kMaxCount = 1'000'000'000;
int NonNegative(int v) { return std::clamp(v, 0, kMaxCount); }
// NaN, the infinities and negative times all become 0, so they cannot spoil a total or an average.
double NonNegative(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

// Every member of ours, where present, of its own type: the reader would otherwise take a
// flag for a count, or a number beyond an int's range into one.
bool IsInt(const nlohmann::json& v) {
  // The library stores 2.0 as a float and true as a boolean, so both fail the first test;
  // 3000000000 fails the last.
  return v.is_number_integer() && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}
bool IsNumber(const nlohmann::json& v) { return v.is_number(); }
template <class Check>
bool Member(const nlohmann::json& object, const char* name, Check check) {
  // An absent member passes, so a record that lacks one is not refused for it.
  const auto it = object.find(name);
  return it == object.end() || check(*it);
}
template <class Check>
bool EachOf(const nlohmann::json& v, Check check) {
  // Needed because the library iterates over a bare number as one item, the number itself, and
  // over null as no items at all.
  if (!v.is_object() && !v.is_array()) return false;
  for (const auto& item : v) if (!check(item)) return false;
  return true;
}
bool WellTyped(const nlohmann::json& j) {
  // is_object comes first in these checks: find on a value that is not an object returns end(),
  // which Member would accept.
  const auto modeFigures = [](const nlohmann::json& m) {
    return m.is_object() && Member(m, "played", IsInt) && Member(m, "won", IsInt) &&
           Member(m, "scores", [](const nlohmann::json& a) { return a.is_array() && EachOf(a, IsInt); });
  };
  const auto sizeFigures = [](const nlohmann::json& f) {
    return f.is_object() && Member(f, "cleared", IsInt) && Member(f, "totalSeconds", IsNumber) && Member(f, "bestSeconds", IsNumber);
  };
  const auto streak = [](const nlohmann::json& st) { return st.is_object() && Member(st, "current", IsInt) && Member(st, "best", IsInt); };
  return Member(j, "version", IsInt) && Member(j, "longestCombo", IsInt) &&
         Member(j, "modes", [&](const nlohmann::json& m) { return m.is_object() && EachOf(m, modeFigures); }) &&
         Member(j, "quickSizes", [&](const nlohmann::json& q) { return q.is_object() && EachOf(q, sizeFigures); }) &&
         Member(j, "ladderStars", [](const nlohmann::json& l) { return l.is_object() && EachOf(l, IsInt); }) &&
         Member(j, "online", streak) && Member(j, "computer", streak);
}

}  // namespace

void Streak::Add(bool won) {
  // Win, win, loss, win leaves current at 1 and best at 2.
  current = won ? current + 1 : 0;
  best = std::max(best, current);
}

// Levels count from 1 and pages from 0, hence the subtraction: level 16 gives 15 / 16 = 0 and
// level 17 gives 1. Levels without an entry add nothing.
int Record::StarsOnPage(int page) const {
  int total = 0;
  for (const auto& [level, stars] : ladderStars)
    if ((level - 1) / kLadderPerPage == page) total += stars;
  return total;
}

// The map is sorted, so its last key is the highest level: 17 gives 16 / 16 + 1 = 2 pages. Earlier
// pages count even if they have no entry.
int Record::Pages() const { return ladderStars.empty() ? 0 : (ladderStars.rbegin()->first - 1) / kLadderPerPage + 1; }

void AddQuick(Record& record, const std::string& size, bool cleared, double seconds, int score, int combo) {
  AddScore(record.Of(Mode::Quick), cleared, score);
  if (cleared) {
    SizeFigures& s = record.quickSizes[size];
    // Must run before the count goes up: a new entry holds a best of 0, which min would keep for
    // good. Boards of 42 and then 50 seconds give a best of 42 and a total of 92.
    s.bestSeconds = s.cleared == 0 ? seconds : std::min(s.bestSeconds, seconds);
    ++s.cleared;
    s.totalSeconds += seconds;
  }
  record.longestCombo = std::max(record.longestCombo, combo);
}

void AddLadder(Record& record, int level, bool cleared, int stars, int score, int combo) {
  AddScore(record.Of(Mode::Ladder), cleared, score);
  if (cleared && level > 0) {
    // The lookup creates the entry at 0, so a level cleared without stars still counts towards
    // Pages. A later, poorer result keeps the best: 3 stars and then 1 stays 3.
    int& best = record.ladderStars[level];
    best = std::max(best, std::clamp(stars, 0, 3));
  }
  record.longestCombo = std::max(record.longestCombo, combo);
}

void AddTwoPlayer(Record& record, int scoreFirst, int scoreSecond, int combo) {
  // The mode keeps one list of scores, and only the first player's goes into it; the second score
  // just decides the win.
  AddScore(record.Of(Mode::TwoPlayer), scoreFirst > scoreSecond, scoreFirst);
  record.longestCombo = std::max(record.longestCombo, combo);
}

void AddOnline(Record& record, bool againstComputer, bool won, int score, int combo) {
  // The same flag picks the mode and the streak, so a loss to the computer leaves the streak
  // against other players alone.
  AddScore(record.Of(againstComputer ? Mode::Computer : Mode::Online), won, score);
  (againstComputer ? record.computer : record.online).Add(won);
  record.longestCombo = std::max(record.longestCombo, combo);
}

std::string Encode(const Record& record) {
  Stored out;
  for (int i = 0; i < kModes; ++i) out.modes[kModeNames[i]] = record.modes[static_cast<std::size_t>(i)];
  out.quickSizes = record.quickSizes;
  // Only the keys change form: level 12 is stored under "12", and Decode turns it back into a
  // number.
  for (const auto& [level, stars] : record.ladderStars) out.ladderStars[std::to_string(level)] = stars;
  out.longestCombo = record.longestCombo;
  out.online = record.online;
  out.computer = record.computer;
  const nlohmann::json j = out;
  // With `replace`, bytes in a size name that are not valid UTF-8 are substituted; the default
  // handler would throw and the save would be lost.
  return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Record> Decode(std::string_view text, std::string* error) {
  // The false turns exceptions off: bad text comes back as a discarded value, tested next.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = "no es un objeto JSON";
    return std::nullopt;
  }
  // Another file's content (an object with none of our members) is no empty record.
  static constexpr const char* kMembers[] = {"version", "modes", "quickSizes", "ladderStars", "longestCombo", "online", "computer"};
  if (std::none_of(std::begin(kMembers), std::end(kMembers), [&](const char* m) { return j.contains(m); })) {
    if (error) *error = "no es un registro de estadísticas";
    return std::nullopt;
  }
  if (!WellTyped(j)) {
    if (error) *error = "un miembro de tipo inesperado";
    return std::nullopt;
  }
  std::optional<Stored> in;
  try {
    in = j.get<Stored>();
  } catch (const nlohmann::json::exception& e) {  // a member of the wrong type
    if (error) *error = e.what();
    return std::nullopt;
  }
  Record out;
  // Modes are looked up by name, so an unknown name in the file is ignored and a missing one
  // leaves that mode at zero.
  for (int i = 0; i < kModes; ++i) {
    auto it = in->modes.find(kModeNames[i]);
    if (it == in->modes.end()) continue;
    ModeFigures m = it->second;
    // played is corrected before won, which is clamped to it: a negative upper bound would be
    // invalid for clamp. With 5 played and 9 won, won becomes 5.
    m.played = NonNegative(m.played);
    m.won = std::clamp(m.won, 0, m.played);
    if (m.scores.size() > kChartScores)
      m.scores.erase(m.scores.begin(), m.scores.end() - static_cast<std::ptrdiff_t>(kChartScores));
    out.modes[static_cast<std::size_t>(i)] = std::move(m);
  }
  for (auto [size, s] : in->quickSizes) {
    s.cleared = NonNegative(s.cleared);
    s.totalSeconds = NonNegative(s.totalSeconds);
    s.bestSeconds = NonNegative(s.bestSeconds);
    out.quickSizes[size] = s;
  }
  for (const auto& [key, stars] : in->ladderStars) {
    int level = 0;
    // A key with no number at its start, or one beyond an int, throws and costs only its own
    // entry.
    try {
      level = std::stoi(key);
    } catch (const std::exception&) {
      continue;
    }
    if (level > 0) out.ladderStars[level] = std::clamp(stars, 0, 3);
  }
  out.longestCombo = NonNegative(in->longestCombo);
  for (Streak* s : {&in->online, &in->computer}) {
    // current comes first because best may not be below it, the rule Streak::Add keeps: a current
    // of 7 with a best of 3 gives a best of 7.
    s->current = NonNegative(s->current);
    s->best = std::max(NonNegative(s->best), s->current);
  }
  out.online = in->online;
  out.computer = in->computer;
  return out;
}

}  // namespace memoria::stats
