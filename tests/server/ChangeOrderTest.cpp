// Changes that reach an instance by two ways (its own writers, the others' notifications) must
// leave in each path's version order, once each, whatever order they came in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ChangeOrder.h"

namespace memoria::server {
namespace {

using namespace std::chrono_literals;

struct Offer {
  std::string path;
  std::int64_t version;
  std::int64_t from;  // 0: the version itself
  int atMs;
};

struct Case {
  const char* name;
  std::vector<Offer> offers;
  std::vector<std::string> expected;  // "path@version", in the order handed on
  int expireAtMs = -1;                // an Expire after the offers
};

std::string Tag(const Change& c) { return c.path + "@" + std::to_string(c.version); }

TEST(ChangeOrderTest, EachPathLeavesInVersionOrderOnceEach) {
  const std::vector<Case> cases = {
      {"in order", {{"a", 1, 0, 0}, {"a", 2, 0, 0}, {"a", 3, 0, 0}}, {"a@1", "a@2", "a@3"}},
      {"a later version waits for the one between",
       {{"a", 1, 0, 0}, {"a", 3, 0, 0}, {"a", 2, 0, 0}},
       {"a@1", "a@2", "a@3"}},
      {"several wait, then go together",
       {{"a", 5, 0, 0}, {"a", 8, 0, 0}, {"a", 7, 0, 0}, {"a", 6, 0, 0}},
       {"a@5", "a@6", "a@7", "a@8"},
       300},
      // Two instances racing on a new document: this one's own second version overtakes the
      // notification of the other's first.
      {"a path first seen at a later version waits for the one before",
       {{"a", 2, 0, 0}, {"a", 1, 0, 10}, {"a", 3, 0, 20}},
       {"a@1", "a@2", "a@3"}},
      {"but only briefly", {{"a", 5, 0, 0}}, {}, 100},
      {"then goes on alone", {{"a", 5, 0, 0}, {"a", 4, 0, 400}}, {"a@5"}, 300},
      {"what came twice goes once", {{"a", 1, 0, 0}, {"a", 2, 0, 0}, {"a", 2, 0, 0}, {"a", 1, 0, 0}}, {"a@1", "a@2"}},
      {"paths do not wait for each other",
       {{"a", 1, 0, 0}, {"b", 1, 0, 0}, {"a", 3, 0, 0}, {"b", 2, 0, 0}, {"a", 2, 0, 0}},
       {"a@1", "b@1", "b@2", "a@2", "a@3"}},
      {"a document read back stands for the versions it covers",
       {{"a", 1, 0, 0}, {"a", 4, 2, 0}, {"a", 2, 0, 0}, {"a", 3, 0, 0}, {"a", 5, 0, 0}},
       {"a@1", "a@4", "a@5"}},
      {"a hole is waited for within the patience", {{"a", 1, 0, 0}, {"a", 3, 0, 0}}, {"a@1"}, 1500},
      {"a hole past the patience is given up",
       {{"a", 1, 0, 0}, {"a", 3, 0, 0}, {"a", 5, 0, 1000}},
       {"a@1", "a@3"},
       2100},
      {"and what comes late after it is dropped",
       {{"a", 1, 0, 0}, {"a", 3, 0, 0}, {"a", 2, 0, 3000}, {"a", 4, 0, 3000}},
       {"a@1", "a@3", "a@4"},
       2500},
  };
  for (const auto& c : cases) {
    ChangeOrder order(2s);
    const auto start = ChangeOrder::Clock::time_point{} + 1h;
    std::vector<Change> due;
    std::vector<std::string> seen;
    auto take = [&] {
      for (const auto& change : due) seen.push_back(Tag(change));
      due.clear();
    };
    bool expired = false;
    for (const auto& o : c.offers) {
      if (!expired && c.expireAtMs >= 0 && o.atMs > c.expireAtMs) {
        order.Expire(start + std::chrono::milliseconds(c.expireAtMs), due);
        take();
        expired = true;
      }
      order.Offer({o.path, o.version, nullptr}, o.from ? o.from : o.version, start + std::chrono::milliseconds(o.atMs),
                  due);
      take();
    }
    if (!expired && c.expireAtMs >= 0) order.Expire(start + std::chrono::milliseconds(c.expireAtMs), due);
    take();
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

// A path held back keeps its place when the remembered paths turn over.
TEST(ChangeOrderTest, AHeldPathSurvivesTheForgettingOfOthers) {
  ChangeOrder order;
  const auto now = ChangeOrder::Clock::now();
  std::vector<Change> due;
  order.Offer({"held", 1, nullptr}, now, due);
  order.Offer({"held", 3, nullptr}, now, due);
  for (std::size_t i = 0; i < 2 * ChangeOrder::kGeneration + 10; ++i) order.Offer({"p" + std::to_string(i), 1, nullptr}, now, due);
  due.clear();
  order.Offer({"held", 2, nullptr}, now, due);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(Tag(due[0]), "held@2");
  EXPECT_EQ(Tag(due[1]), "held@3");
}

}  // namespace
}  // namespace memoria::server
