// The settings' voice switch: the menu asks the speech service nothing until the settings open
// (asking connects to the desktop's service, and may start it); then, without a voice, the
// switch is greyed with a line saying so under it, and with one it works.
#include "scenes/GameSceneFixture.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "scenes/Announcer.h"

namespace memoria {
namespace {

// A voice that counts how often it was asked whether it is there.
class CountingSpeech : public ISpeech {
 public:
  std::string Unavailable() const override {
    ++asked;
    return why;
  }
  void Say(const std::string&, bool) override {}
  std::string why;
  mutable int asked = 0;
};

struct SettingsVoiceTest : testing::GameSceneTest {
  std::shared_ptr<CountingSpeech> voz = std::make_shared<CountingSpeech>();
  void SetUp() override {
    GameSceneTest::SetUp();
    ServicesOf(engine()).speech = voz;
  }
  void Tap(const char* path) {
    GameObject* o = engine().Find(path);
    ASSERT_NE(o, nullptr) << path;
    world->backend.InjectTap(o->GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(2);
  }
  static constexpr const char* kSwitch = "MainCanvas/MenuConfiguracion/Panel/Voz/Interruptor";
};

TEST_F(SettingsVoiceTest, TheVoiceIsAskedForOnlyWhenTheSettingsOpenAndGreyedWithTheReason) {
  struct Case {
    const char* why;
    bool usable;
  };
  for (const Case c : {Case{"no voice here", false}, Case{"", true}}) {
    SCOPED_TRACE(c.why);
    voz->why = c.why;
    voz->asked = 0;
    engine().prefs().SetInt(Announcer::kPrefVoz, 0);
    OpenMenuPastFirstStart();
    EXPECT_EQ(voz->asked, 0) << "building the menu asks the service nothing";
    Tap("MainCanvas/btnAjustes");
    ASSERT_TRUE(Active("MainCanvas/MenuConfiguracion"));
    EXPECT_EQ(voz->asked, 1) << "opening the settings asks once";
    GameObject* knob = engine().Find(kSwitch);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetComponent<Button>()->interactable, c.usable);
    GameObject* reason = engine().Find("MainCanvas/MenuConfiguracion/Panel/Voz/txtSinVoz");
    EXPECT_EQ(reason != nullptr, !c.usable);
    if (reason) {
      // A short line in the player's language, not the service's own words.
      EXPECT_EQ(reason->GetComponent<Text>()->text, ServicesOf(engine()).localization->Text("Ajustes.SinVoz"));
      EXPECT_NE(reason->GetComponent<Text>()->text, c.why);
    }
    Tap(kSwitch);
    EXPECT_EQ(engine().prefs().GetInt(Announcer::kPrefVoz, 0), c.usable ? 1 : 0) << "the switch turns the voice on only with one";
    // Closed and opened again: the answer is kept, not asked again.
    world->backend.InjectBack();
    Frames(2);
    ASSERT_FALSE(Active("MainCanvas/MenuConfiguracion"));
    Tap("MainCanvas/btnAjustes");
    EXPECT_EQ(voz->asked, 1);
    world->backend.InjectBack();
    Frames(2);
  }
}

}  // namespace
}  // namespace memoria
