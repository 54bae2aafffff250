// memoria-fault-proxy: a loopback TCP proxy that injects network faults between a client and
// memoria-server, for fault runs by hand or from scripts. The fault can be switched while it
// runs, one command a line on standard input: "none", "delay MS", "drop", "cut BYTES",
// "stall-reads", "black-hole", "stats", "quit". It stops by itself after --max-seconds.
#include <CLI/CLI.hpp>

#include <iostream>
#include <sstream>
#include <thread>

#include "FaultProxy.h"

namespace {

bool Parse(const std::string& line, memoria::tools::FaultSettings& out) {
  using memoria::tools::Fault;
  std::istringstream words(line);
  std::string name;
  words >> name;
  memoria::tools::FaultSettings s;
  if (name == "none") s.fault = Fault::None;
  else if (name == "delay" && (words >> s.delayMs) && s.delayMs >= 0) s.fault = Fault::Delay;
  else if (name == "drop") s.fault = Fault::Drop;
  else if (name == "cut" && (words >> s.cutAfterBytes) && s.cutAfterBytes >= 0) s.fault = Fault::Cut;
  else if (name == "stall-reads") s.fault = Fault::StallReads;
  else if (name == "black-hole") s.fault = Fault::BlackHole;
  else return false;
  out = s;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loopback TCP proxy that injects network faults (tests only)"};
  int listen = 0, target = 8765;
  double maxSeconds = 120;
  std::string fault = "none";
  app.add_option("--listen", listen, "Port to listen on, on 127.0.0.1 (0: any)")->capture_default_str();
  app.add_option("--target", target, "memoria-server's port on 127.0.0.1")->capture_default_str();
  app.add_option("--fault", fault, "Starting fault: none, 'delay MS', drop, 'cut BYTES', stall-reads, black-hole")
      ->capture_default_str();
  app.add_option("--max-seconds", maxSeconds, "Stop after this long")->check(CLI::Range(0.1, 3600.0))->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  memoria::tools::FaultSettings settings;
  if (!Parse(fault, settings)) {
    std::cerr << "memoria-fault-proxy: unknown fault '" << fault << "'\n";
    return 2;
  }
  memoria::tools::FaultProxy proxy({static_cast<std::uint16_t>(listen), "127.0.0.1", static_cast<std::uint16_t>(target), maxSeconds});
  proxy.Set(settings);
  try {
    proxy.Start();
  } catch (const std::exception& e) {
    std::cerr << "memoria-fault-proxy: " << e.what() << "\n";
    return 1;
  }
  std::cout << "listening 127.0.0.1:" << proxy.Port() << " -> 127.0.0.1:" << target << ", fault "
            << memoria::tools::FaultName(settings.fault) << std::endl;
  // Commands until end of input; then wait out the time limit.
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "quit") break;
    if (line == "stats") {
      std::cout << "connections " << proxy.connections() << ", to server " << proxy.bytesToServer() << " bytes, to client "
                << proxy.bytesToClient() << " bytes" << std::endl;
      continue;
    }
    if (Parse(line, settings)) {
      proxy.Set(settings);
      std::cout << "fault " << memoria::tools::FaultName(settings.fault) << std::endl;
    } else {
      std::cout << "unknown command" << std::endl;
    }
  }
  proxy.Stop();
  return 0;
}
