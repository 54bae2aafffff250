// The real speech service, where the machine has it: a private speech-dispatcher, whose only
// voice is espeak-ng writing to a file, speaks one announcement; a game without the service
// still runs with the voice greyed.
#include <gtest/gtest.h>

#include "platform/services/LazySpeech.h"
#if MEMORIA_HAVE_SPEECHD
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/speech/SpeechDispatcher.h"
#include "support/TempDir.h"

extern char** environ;
#endif

namespace memoria {
namespace {

#if MEMORIA_HAVE_SPEECHD
namespace fs = std::filesystem;

std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::error_code ec;
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && fs::exists(fs::path(dir) / program, ec)) return (fs::path(dir) / program).string();
  return "";
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

// A speech-dispatcher of this test's own: its socket, configuration and home in `dir`, no sound
// card (libao's null driver) and one output module, espeak-ng writing each text to `wav`.
class PrivateSpeechService {
 public:
  // `voice` false: the dummy module only, as where no output module is installed.
  PrivateSpeechService(const fs::path& dir, const fs::path& wav, bool voice = true)
      : dir_(dir), socket_(dir / "speechd.sock") {
    fs::create_directories(dir / "conf/modules");
    fs::create_directories(dir / "log");
    if (voice)
      std::ofstream(dir / "conf/speechd.conf") << "AddModule \"tofile\" \"sd_generic\" \"tofile.conf\"\n"
                                               << "DefaultModule \"tofile\"\nAudioOutputMethod \"libao\"\nLogLevel 3\n";
    else
      std::ofstream(dir / "conf/speechd.conf") << "AddModule \"dummy\" \"sd_dummy\" \"\"\n"
                                               << "DefaultModule \"dummy\"\nAudioOutputMethod \"libao\"\nLogLevel 3\n";
    std::ofstream(dir / "conf/modules/tofile.conf")
        << "GenericExecuteSynth \"printf %s \\'$DATA\\' | espeak-ng --stdin -w " << wav.string()
        << "\"\nGenericCmdDependency \"espeak-ng\"\nAddVoice \"en\" \"MALE1\" \"en\"\n";
    std::ofstream(dir / ".libao") << "default_driver=null\n";
  }
  ~PrivateSpeechService() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // Empty once its socket is there; else why it did not come up.
  std::string Start(const std::string& program) {
    const std::string socket = socket_.string(), conf = (dir_ / "conf").string(), logs = (dir_ / "log").string();
    std::vector<std::string> args = {program, "-s", "-c", "unix_socket",           "-S", socket, "-t", "30",
                                     "-C",    conf, "-m", MEMORIA_SPEECHD_MODULES, "-L", logs};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"HOME=" + dir_.string()};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("HOME=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (dir_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    const int error = posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) {
      pid_ = 0;
      return "cannot run " + program;
    }
    for (int i = 0; i < 100; ++i) {
      std::error_code ec;
      if (fs::exists(socket_, ec)) return "";
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return "it stopped at once: " + ReadAll(dir_ / "stdout.txt").substr(0, 400);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "no socket after 5 s";
  }
  std::string Address() const { return "unix_socket:" + socket_.string(); }

 private:
  fs::path dir_, socket_;
  pid_t pid_ = 0;
};
#endif

TEST(SpeechDispatcherTest, OneAnnouncementIsSpokenToAFileByEspeakNg) {
#if MEMORIA_HAVE_SPEECHD
  const std::string daemon = OnPath("speech-dispatcher"), espeak = OnPath("espeak-ng");
  if (daemon.empty() || espeak.empty()) GTEST_SKIP() << "speech-dispatcher or espeak-ng is not installed";
  if (!fs::exists(fs::path(MEMORIA_SPEECHD_MODULES) / "sd_generic"))
    GTEST_SKIP() << "no sd_generic in " << MEMORIA_SPEECHD_MODULES;
  const fs::path dir = testing::MakeTempDir(), wav = dir / "said.wav";
  // A socket's path has room for about 100 bytes: the service lives in a short folder of its own.
  char shortDir[] = "/tmp/memoria-spd-XXXXXX";
  ASSERT_NE(mkdtemp(shortDir), nullptr);
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeAfter{shortDir};
  PrivateSpeechService service(shortDir, wav);
  if (const std::string why = service.Start(daemon); !why.empty())
    GTEST_SKIP() << "the speech service cannot start here: " << why;

  ASSERT_EQ(setenv("SPEECHD_ADDRESS", service.Address().c_str(), 1), 0);
  {
    SpeechDispatcher speech("memoria-test");
    unsetenv("SPEECHD_ADDRESS");
    ASSERT_EQ(speech.Unavailable(), "") << "the service is up, so the game's connection must reach it";
    speech.Say("Row 1, column 2: dog face", false);
    EXPECT_EQ(speech.Unavailable(), "") << "the service took the text";
    // Done once the file stops growing with a whole WAV in it.
    std::size_t last = 0;
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::error_code ec;
      const auto size = fs::exists(wav, ec) ? fs::file_size(wav, ec) : 0;
      if (size > 44 && size == last) break;
      last = size;
    }
  }
  const std::string bytes = ReadAll(wav);
  ASSERT_GT(bytes.size(), 44u) << "espeak-ng wrote no sound for the announcement";
  ASSERT_EQ(bytes.substr(0, 4), "RIFF");
  ASSERT_EQ(bytes.substr(8, 4), "WAVE");
  const std::uint32_t rate = Le32(bytes, 24);
  ASSERT_GT(rate, 0u);
  // Speech, not silence: at least half a second of 16-bit samples, some of them loud.
  const std::size_t samples = (bytes.size() - 44) / 2;
  EXPECT_GT(samples, rate / 2) << "too short for the words said";
  int loud = 0;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    const auto sample =
        static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    loud += sample > 3000 || sample < -3000;
  }
  EXPECT_GT(loud, 100) << "the file holds silence";
#else
  GTEST_SKIP() << "built without libspeechd";
#endif
}

// The settings show the reason under the voice switch: one short line, not the library's
// message with its socket paths.
TEST(SpeechDispatcherTest, WithNoServiceAtTheAddressTheReasonIsOneShortLine) {
#if MEMORIA_HAVE_SPEECHD
  const fs::path dir = testing::MakeTempDir();
  ASSERT_EQ(setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir / "none.sock").string()).c_str(), 1), 0);
  SpeechDispatcher speech("memoria-test");
  unsetenv("SPEECHD_ADDRESS");
  const std::string why = speech.Unavailable();
  EXPECT_FALSE(why.empty()) << "nothing listens there";
  EXPECT_LE(why.size(), 40u) << why;
  EXPECT_EQ(why.find('/'), std::string::npos) << why;
  speech.Say("nothing", true);  // no connection: nothing happens, nothing breaks
#else
  GTEST_SKIP() << "built without libspeechd";
#endif
}

#if MEMORIA_HAVE_SPEECHD
// A short folder of its own (a socket's path has room for about 100 bytes), removed at the end.
struct ShortDir {
  ShortDir() {
    char name[] = "/tmp/memoria-spd-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~ShortDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

// speech-dispatcher without an output module answers with its dummy one, which says a canned
// English sentence whatever it is sent: the settings must call that no voice.
TEST(SpeechDispatcherTest, AServiceWithOnlyTheDummyModuleIsNoVoice) {
  const std::string daemon = OnPath("speech-dispatcher");
  if (daemon.empty()) GTEST_SKIP() << "speech-dispatcher is not installed";
  if (!fs::exists(fs::path(MEMORIA_SPEECHD_MODULES) / "sd_dummy")) GTEST_SKIP() << "no sd_dummy";
  ShortDir dir;
  ASSERT_FALSE(dir.path.empty());
  PrivateSpeechService service(dir.path, dir.path / "unused.wav", false);
  if (const std::string why = service.Start(daemon); !why.empty()) GTEST_SKIP() << "the speech service cannot start here: " << why;
  ASSERT_EQ(setenv("SPEECHD_ADDRESS", service.Address().c_str(), 1), 0);
  SpeechDispatcher speech("memoria-test");
  unsetenv("SPEECHD_ADDRESS");
  EXPECT_EQ(speech.Unavailable(), "speech-dispatcher has no voice");
  speech.Say("nothing", true);
}

// A desktop session that has not started speech-dispatcher yet: the game's connection starts
// the user's own (autospawn), at its socket in XDG_RUNTIME_DIR, and finds espeak-ng's voice.
TEST(SpeechDispatcherTest, AFreshSessionStartsTheUsersSpeechDispatcherWithItsVoice) {
  if (OnPath("speech-dispatcher").empty()) GTEST_SKIP() << "speech-dispatcher is not installed";
  if (!fs::exists(fs::path(MEMORIA_SPEECHD_MODULES) / "sd_espeak-ng"))
    GTEST_SKIP() << "no espeak-ng output module (speech-dispatcher-espeak-ng) in " << MEMORIA_SPEECHD_MODULES;
  ShortDir dir;
  ASSERT_FALSE(dir.path.empty());
  struct Env {
    std::string name, old;
    bool had;
    Env(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr) {
      if (had) old = std::getenv(n);
      setenv(n, value.c_str(), 1);
    }
    ~Env() { had ? setenv(name.c_str(), old.c_str(), 1) : unsetenv(name.c_str()); }
  };
  const char* address = std::getenv("SPEECHD_ADDRESS");
  const std::string savedAddress = address ? address : "";
  unsetenv("SPEECHD_ADDRESS");
  Env runtime("XDG_RUNTIME_DIR", dir.path.string()), home("HOME", dir.path.string());
  const fs::path socket = dir.path / "speech-dispatcher/speechd.sock";
  ASSERT_FALSE(fs::exists(socket));
  {
    SpeechDispatcher speech("memoria-test");
    EXPECT_EQ(speech.Unavailable(), "") << "the connection starts the service and finds a voice";
    EXPECT_TRUE(fs::exists(socket)) << "the service the game started listens where the session's programs look";
  }
  // The service started above would stop by itself a few seconds after its last client; it goes now.
  const auto pidText = ReadAll(dir.path / "speech-dispatcher/pid/speech-dispatcher.pid");
  if (const int pid = std::atoi(pidText.c_str()); pid > 0) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (address) setenv("SPEECHD_ADDRESS", savedAddress.c_str(), 1);
}
#endif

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
