// Any bytes as the identity file: the same player when it names one, else the file set aside
// (the player told) and a new identity written that the next sign-in reads back.
#include <cstdint>
#include <cstdlib>
#include <future>

#include "FuzzFolder.h"
#include "QuietLog.h"
#include "engine/AtomicFile.h"
#include "engine/SaveFaults.h"
#include "platform/services/Auth.h"

namespace {

memoria::SignInResult SignIn(memoria::EmbeddedAuth& auth) {
  std::promise<memoria::SignInResult> answer;
  auto result = answer.get_future();
  auth.SignInAnonymously([&answer](memoria::SignInResult r) { answer.set_value(std::move(r)); });
  return result.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  Logger& log = fuzz::QuietLog();
  const auto file = fuzz::WriteInput("identity.json", data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto uid = EmbeddedAuth::Decode(text);
  SaveFaults faults;
  std::string first;
  {
    EmbeddedAuth auth(file, log, &faults);
    const SignInResult r = SignIn(auth);
    if (r.outcome != SignInResult::Outcome::Success || r.userId.empty()) std::abort();
    if (uid && r.userId != *uid) std::abort();
    if (uid != std::nullopt && faults.count(SaveFaults::Kind::SetAside) != 0) std::abort();
    if (!uid && (faults.count(SaveFaults::Kind::SetAside) != 1 || !std::filesystem::exists(file.string() + ".bad")))
      std::abort();
    first = r.userId;
  }
  {
    // The next start is the same player.
    EmbeddedAuth again(file, log);
    const SignInResult r = SignIn(again);
    if (r.outcome != SignInResult::Outcome::Success || r.userId != first) std::abort();
  }
  if (uid && ReadWholeFile(file) != std::string(text)) std::abort();  // kept as it was
  fuzz::ClearFolder();
  return 0;
}
