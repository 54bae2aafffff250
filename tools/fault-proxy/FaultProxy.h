#pragma once
// A TCP proxy on loopback that injects the faults real networks produce, for tests: it sits
// between a client and memoria-server and, as told, delays every chunk, drops connections,
// cuts a connection after some bytes (mid-message), stalls reading one side while keeping the
// link open, or black-holes a link (open, silent, nothing forwarded). It listens on 127.0.0.1
// only, runs on its own thread and stops by itself after `maxSeconds`.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace memoria::tools {

enum class Fault {
  None,       // forward as it comes
  Delay,      // each chunk waits `delayMs` before it is forwarded
  Drop,       // new connections are closed at once; live ones are closed too
  Cut,        // a connection is closed (both ways) once `cutAfterBytes` from the server went through
  StallReads, // the client's bytes are no longer read (the link stays open, the client's sends pile up)
  BlackHole,  // nothing is forwarded either way; the link stays open
};
const char* FaultName(Fault fault);

struct FaultSettings {
  Fault fault = Fault::None;
  int delayMs = 0;
  std::int64_t cutAfterBytes = 0;
};

class FaultProxy {
 public:
  struct Options {
    std::uint16_t listenPort = 0;  // 0: any free port
    std::string targetHost = "127.0.0.1";
    std::uint16_t targetPort = 0;
    double maxSeconds = 120;  // the proxy closes everything and stops after this long
  };

  explicit FaultProxy(Options options);
  ~FaultProxy();  // stops
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  void Start();
  void Stop();
  std::uint16_t Port() const;
  // Takes effect for every chunk from now on, on every connection.
  void Set(FaultSettings settings);
  FaultSettings settings() const;

  // Counters for the tests and the tool's report.
  std::int64_t connections() const;
  std::int64_t bytesToServer() const;
  std::int64_t bytesToClient() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace memoria::tools
