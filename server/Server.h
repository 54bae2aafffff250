#pragma once
// memoria-server's network side: HTTP and WebSocket on one port (Boost.Beast over Asio).
#include <cstdint>
#include <memory>

#include "server/Config.h"
#include "server/Log.h"
#include "server/Metrics.h"
#include "server/Storage.h"

namespace memoria::server {

class Server {
 public:
  Server(ServerConfig config, std::shared_ptr<IStorage> storage, Log& log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts the threads; throws when the address cannot be bound.
  void Start();
  std::uint16_t Port() const;
  // Graceful: stops accepting, tells every WebSocket client ("shutdown" notice, then a close),
  // lets the commits already under way finish, and joins the threads.
  void Stop();
  Metrics& metrics();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace memoria::server
