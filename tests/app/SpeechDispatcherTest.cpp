// The real speech service, where the machine has it: the connection either speaks or says why
// not, and a game without it still runs with the voice greyed.
#include <gtest/gtest.h>

#include "platform/services/LazySpeech.h"
#if MEMORIA_HAVE_SPEECHD
#include "platform/speech/SpeechDispatcher.h"
#endif

namespace memoria {
namespace {

TEST(SpeechDispatcherTest, TheConnectionSpeaksOrSaysWhyNot) {
#if MEMORIA_HAVE_SPEECHD
  SpeechDispatcher speech("memoria-test");
  if (!speech.Unavailable().empty()) GTEST_SKIP() << "no speech service here: " << speech.Unavailable();
  speech.Say("Memoria", false);
  EXPECT_EQ(speech.Unavailable(), "") << "the service took the text";
#else
  GTEST_SKIP() << "built without libspeechd";
#endif
}

TEST(SpeechDispatcherTest, TheLazyVoiceConnectsOnFirstUseOnly) {
  int made = 0;
  LazySpeech lazy([&made]() -> std::unique_ptr<ISpeech> {
    ++made;
    return std::make_unique<NoSpeech>("none here");
  });
  EXPECT_EQ(made, 0);
  EXPECT_EQ(lazy.Unavailable(), "none here");
  lazy.Say("x", true);
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace memoria
