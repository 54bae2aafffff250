#include <gtest/gtest.h>

#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

// Component lookups remember where a type sits inside each most-derived type: these kinds put
// the asked-for type at different places (first base, second base, a cross-cast, not at all).
struct Marked {
  virtual ~Marked() = default;
  int mark = 7;
};
struct Plain : Component {};
struct Derived : Plain {};
struct MarkFirst : Marked, Component {};  // Component is not at the object's start
struct MarkSecond : Component, Marked {};

TEST(ComponentLookup, EachKindIsFoundWhereItIsAgainAndAgain) {
  World world;
  GameObject* a = world.engine.CreateObject("a");
  Plain* plain = a->AddComponent<Plain>();
  MarkFirst* first = a->AddComponent<MarkFirst>();
  GameObject* b = world.engine.CreateObject("b");
  Derived* derived = b->AddComponent<Derived>();
  MarkSecond* second = b->AddComponent<MarkSecond>();
  for (int round = 0; round < 3; ++round) {  // the first round casts; later ones use what it kept
    EXPECT_EQ(a->GetComponent<Plain>(), plain);
    EXPECT_EQ(b->GetComponent<Plain>(), derived) << "a derived kind answers for its base";
    EXPECT_EQ(a->GetComponent<Derived>(), nullptr);
    EXPECT_EQ(a->GetComponent<MarkFirst>(), first);
    EXPECT_EQ(a->GetComponent<Marked>(), static_cast<Marked*>(first));
    EXPECT_EQ(b->GetComponent<Marked>(), static_cast<Marked*>(second));
    ASSERT_NE(b->GetComponent<Marked>(), nullptr);
    EXPECT_EQ(b->GetComponent<Marked>()->mark, 7);
    EXPECT_EQ(b->GetComponents<Component>().size(), 2u);
    EXPECT_EQ(world.engine.FindObjectsOfType<Plain>(), (std::vector<Plain*>{plain, derived}));
    EXPECT_EQ(world.engine.FindObjectsOfType<MarkSecond>(), (std::vector<MarkSecond*>{second}));
  }
  // A component on its way out is not found, from the cache or not.
  world.engine.Destroy(first);
  EXPECT_EQ(a->GetComponent<Marked>(), nullptr);
  world.engine.Destroy(derived);
  EXPECT_EQ(world.engine.FindObjectsOfType<Plain>(), (std::vector<Plain*>{plain}));
}

}  // namespace
}  // namespace memoria
