#include "platform/services/Services.h"

#include "engine/Engine.h"

namespace memoria {

void RecordingGameServices::SignIn(SignInMode, Done done) {
  calls.push_back({"signin", "", 0});
  signedIn = !fail;
  Answer(done);
}
void RecordingGameServices::ReportProgress(const std::string& id, double percent, Done done) {
  calls.push_back({"progress", id, percent});
  Answer(done);
}
void RecordingGameServices::Increment(const std::string& id, int steps, Done done) {
  calls.push_back({"increment", id, static_cast<double>(steps)});
  Answer(done);
}
void RecordingGameServices::SetStepsAtLeast(const std::string& id, int steps, Done done) {
  calls.push_back({"steps", id, static_cast<double>(steps)});
  Answer(done);
}
void RecordingGameServices::Reveal(const std::string& id, Done done) {
  calls.push_back({"reveal", id, 0});
  Answer(done);
}

Services::Services() {
  gameServices = std::make_shared<RecordingGameServices>();
  auto recorder = std::make_shared<RecordingAnalytics>();
  analytics = recorder;
  crashReports = recorder;
  localization = std::make_shared<TableLocalization>();
  hosted = std::make_shared<NoHostedServices>();
  auth = std::make_shared<NoAuth>();
  push = std::make_shared<NoPushMessaging>();
  network = std::make_shared<SwitchNetwork>(false);
  urlOpener = std::make_shared<NoUrlOpener>();
  share = std::make_shared<NoShare>();
  display = std::make_shared<DisplaySettings>();
}

Services& ServicesOf(Engine& engine) {
  Services& services = engine.Service<Services>();
  if (!services.content) services.content = std::make_shared<ResourceContentSystem>(engine);
  return services;
}

}  // namespace memoria
