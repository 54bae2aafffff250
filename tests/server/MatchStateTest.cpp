// The rules keep each game's board model in memory between its moves. A match played move by
// move must get the same verdicts and leave the same note whether that model is kept or rebuilt
// from the note every time (as after a restart, or once the storage has let it go).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/Rules.h"
#include "server/Storage.h"

namespace memoria::server {
namespace {

using protocol::Fields;
using protocol::Write;
using protocol::WriteKind;

const std::string kGame = "games/g1";

// Column 0 holds codes 3 3 4 4 5 from the top, column 1 starts with the other 5.
std::string Board() {
  nlohmann::json t = nlohmann::json::array();
  for (int k = 0; k < 20; ++k) t.push_back(3 + k / 2);
  return nlohmann::json{{"F", 5}, {"C", 4}, {"T", t}, {"Tem", "c_frutas"}}.dump();
}

std::string Move(int player, int f1, int c1, int f2, int c2, int par) {
  return nlohmann::json{{"Jugador", player}, {"F1", f1}, {"C1", c1}, {"F2", f2}, {"C2", c2}, {"Par", par}}.dump();
}

struct Step {
  const char* what;
  std::string uid;
  Fields fields;
  std::string refusedBy;  // empty: accepted
};

class Match {
 public:
  explicit Match(bool keepState) : keepState_(keepState) {
    store_[kGame] = StoredDoc{Document{kGame, true, 1, protocol::Timestamp{1},
                                       {{"Player1ID", std::string("p1")},
                                        {"Player2ID", std::string("p2")},
                                        {"GameID", std::string("g1")},
                                        {"Estado", std::int64_t(0)},
                                        {"EP1", std::int64_t(0)},
                                        {"EP2", std::int64_t(0)}}},
                              "", nullptr};
  }

  // The rule that refused the update, or "" when it was committed.
  std::string Play(const std::string& uid, const Fields& fields) {
    const CommitRequest request{uid, {}, {Write{WriteKind::Update, kGame, fields}}};
    const DocMap before = store_;
    now_.micros += 1000;
    auto plan = PlanCommit(request, before, now_, [&](const CommitRequest& r, const DocMap& b, DocMap& after) {
      return rules::CheckCommit(settings_, r, b, after, now_);
    });
    if (auto* refusal = std::get_if<Refusal>(&plan)) return refusal->rule.empty() ? "?" : refusal->rule;
    for (auto& [path, stored] : std::get<DocMap>(plan)) {
      store_[path] = std::move(stored);
      if (!keepState_) store_[path].state = nullptr;
    }
    return "";
  }
  const StoredDoc& game() const { return store_.at(kGame); }
  void SetState(std::shared_ptr<const RulesState> state) { store_[kGame].state = std::move(state); }

 private:
  bool keepState_;
  DocMap store_;
  rules::Settings settings_;
  protocol::Timestamp now_{1};
};

Fields Update(const std::string& from, const std::string& to, Fields more) {
  more["O"] = from;
  more["D"] = to;
  return more;
}

TEST(MatchStateTest, TheKeptBoardModelJudgesEveryMoveAsTheReplayedNoteDoes) {
  const std::vector<Step> steps = {
      {"player 2 deals", "p2", Update("p2", "p1", {{"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)}, {"Tablero", Board()}}), ""},
      {"player 1 starts", "p1", Update("p1", "p2", {{"Estado", std::int64_t(2)}, {"Turno", std::int64_t(0)}, {"EP1", std::int64_t(1)}}), ""},
      {"a miss", "p1", Update("p1", "p2", {{"Turno", std::int64_t(1)}, {"Jugada", Move(0, 0, 0, 2, 0, 0)}}), ""},
      {"out of turn", "p1", Update("p1", "p2", {{"Turno", std::int64_t(1)}, {"Jugada", Move(0, 0, 0, 2, 0, 0)}}), "match.turn"},
      {"a pair", "p2", Update("p2", "p1", {{"Turno", std::int64_t(1)}, {"Jugada", Move(1, 0, 0, 1, 0, 1)}}), ""},
      {"a matched card again", "p2", Update("p2", "p1", {{"Turno", std::int64_t(0)}, {"Jugada", Move(1, 0, 0, 2, 0, 0)}}), "match.cell"},
      {"a false pair claim", "p2", Update("p2", "p1", {{"Turno", std::int64_t(1)}, {"Jugada", Move(1, 2, 0, 4, 0, 1)}}), "match.pair"},
      {"a miss after a pair", "p2", Update("p2", "p1", {{"Turno", std::int64_t(0)}, {"Jugada", Move(1, 2, 0, 4, 0, 0)}}), ""},
      {"a turn that ran out", "p1", Update("p1", "p2", {{"Turno", std::int64_t(1)}, {"Jugada", std::string()}}), ""},
      {"the other's pair", "p2", Update("p2", "p1", {{"Turno", std::int64_t(1)}, {"Jugada", Move(1, 2, 0, 3, 0, 1)}}), ""},
      {"a false completion", "p2", Update("p2", "p1", {{"Estado", std::int64_t(4)}, {"Turno", std::int64_t(1)}, {"Jugada", Move(1, 4, 0, 0, 1, 1)}}), "match.complete"},
      {"a pair across columns", "p2", Update("p2", "p1", {{"Turno", std::int64_t(1)}, {"Jugada", Move(1, 4, 0, 0, 1, 1)}}), ""},
      {"a miss on the last pairs' cards", "p2", Update("p2", "p1", {{"Turno", std::int64_t(0)}, {"Jugada", Move(1, 1, 1, 3, 1, 0)}}), ""},
      {"player 1's pair after the miss", "p1", Update("p1", "p2", {{"Turno", std::int64_t(0)}, {"Jugada", Move(0, 1, 1, 2, 1, 1)}}), ""},
  };
  Match kept(true), replayed(false);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(kept.Play(step.uid, step.fields), step.refusedBy);
    EXPECT_EQ(replayed.Play(step.uid, step.fields), step.refusedBy);
    EXPECT_EQ(kept.game().hidden, replayed.game().hidden) << "the same note either way";
    EXPECT_EQ(kept.game().doc, replayed.game().doc);
  }
  EXPECT_NE(kept.game().state, nullptr) << "the model was kept";
  // A model that stands for another note is not used: here one from before the pair, under
  // which the pair's card would still be in play.
  Match stale(true);
  for (std::size_t i = 0; i < 3; ++i) ASSERT_EQ(stale.Play(steps[i].uid, steps[i].fields), "") << steps[i].what;
  const auto beforePair = stale.game().state;
  ASSERT_EQ(stale.Play(steps[4].uid, steps[4].fields), "") << steps[4].what;
  stale.SetState(beforePair);
  EXPECT_EQ(stale.Play(steps[5].uid, steps[5].fields), "match.cell") << "the note says that card is matched";
}

}  // namespace
}  // namespace memoria::server
