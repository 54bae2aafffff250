/*
 * Builds interface pieces with ui::Kit in a headless world and checks their texts, taps and panel
 * geometry. The fixture opens an empty scene and takes its main canvas, under which the tests
 * place their pieces. Where a result depends on input or time, frames are stepped before it is
 * read.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "support/World.h"
#include "ui/Kit.h"

namespace memoria {
namespace {

struct Table {
  std::map<std::string, std::string> texts;
  // A missing key gives "?" rather than the key, so a test can tell this source's answer from
  // Kit's own fallback.
  std::string Text(const std::string& key) const {
    auto it = texts.find(key);
    return it == texts.end() ? "?" : it->second;
  }
};

class Counter : public Component {
 public:
  int clicks = 0;
  void Click() { ++clicks; }
};

struct KitTest : ::testing::Test {
  testing::World w;
  Transform* canvas = nullptr;
  KitTest() {
    w.OpenEmptyScene();
    canvas = &ui::Kit(w.engine).MainCanvas()->transform();
  }
  // The object of `c` must have a RectTransform, as the lookup is used unchecked.
  void TapCentreOf(Component& c) {
    w.backend.InjectTap(c.gameObject().GetComponent<RectTransform>()->ScreenRect().Center());
    w.run.Frames(2);
  }
};

TEST_F(KitTest, TextsComeFromTheSourceOrShowTheirKey) {
  EXPECT_EQ(ui::Kit(w.engine).T("Menu.Titulo"), "Menu.Titulo");
  const Table table{{{"Menu.Titulo", "Memoria"}}};
  const ui::Kit kit(w.engine, table);
  EXPECT_EQ(kit.T("Menu.Titulo"), "Memoria");
  EXPECT_EQ(kit.T("Otra"), "?");
  Button* pill = kit.Pill(*canvas, "btn", kit.T("Menu.Titulo"), ui::kPillSecondary, ui::At(ui::kCentre, {600, 120}));
  const Text* label = pill->transform().Find("Texto")->gameObject().GetComponent<Text>();
  EXPECT_EQ(label->text, "Memoria");
  EXPECT_EQ(label->fontSize, ui::kTextButton);
  EXPECT_EQ(label->color.r, ui::kTextOnPanel.r);
  // Half the pill's height of 120 is 60, the smallest radius that makes each end a semicircle.
  EXPECT_GE(pill->gameObject().GetComponent<Image>()->cornerRadius, 60) << "fully round ends";
}

TEST_F(KitTest, AButtonCallsItsTargetOnlyWhileTheTargetLives) {
  const ui::Kit kit(w.engine);
  auto* counter = w.engine.CreateObject("Contador")->AddComponent<Counter>();
  Button* pill = kit.Pill(*canvas, "btn", "x", ui::kPillPrimary, ui::At(ui::kCentre, {600, 120}),
                          ui::Calls(counter, &Counter::Click));
  TapCentreOf(*pill);
  EXPECT_EQ(counter->clicks, 1);
  w.engine.Destroy(&counter->gameObject());
  // Gives the destruction a frame to take effect before the second tap.
  w.run.Frames(1);
  TapCentreOf(*pill);  // must not reach the destroyed target
  // `counter` dangles by now, so its clicks can't be read; the object is looked up by name
  // instead.
  EXPECT_EQ(w.engine.Find("Contador"), nullptr);
}

TEST_F(KitTest, PanelScreensAreBuiltHiddenWithTheirPanelInsideTheSafeArea) {
  const ui::PanelScreen s = ui::Kit(w.engine).Screen(*canvas, "PruebaUI", 900);
  EXPECT_FALSE(s.root->activeSelf());
  s.root->SetActive(true);
  // Five steps of 0.1 give the dim 0.5 to settle before its alpha is compared.
  w.run.Frames(5);
  const Rect panel = s.panel->gameObject().GetComponent<RectTransform>()->ScreenRect();
  EXPECT_FLOAT_EQ(panel.width, ui::kPanelWidth);
  EXPECT_FLOAT_EQ(panel.height, 900);
  EXPECT_GE(panel.x, ui::kMargin);
  EXPECT_FLOAT_EQ(s.backdrop->color.a, ui::kDim.a) << "the dim settles at its colour";
}

}  // namespace
}  // namespace memoria
