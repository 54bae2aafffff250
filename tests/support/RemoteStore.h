#pragma once
// The game's own client of the document store on a loopback memoria-server, signed in as one
// player, with the time-outs a test wants.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/remote/RemoteDocumentStore.h"

namespace memoria::testing {

inline std::shared_ptr<RemoteDocumentStore> StoreOn(std::uint16_t port, const std::string& token,
                                                    std::chrono::milliseconds requestTimeout = std::chrono::milliseconds(3000),
                                                    std::chrono::milliseconds reconnectDelay = {}) {
  RemoteDocumentStore::Options options;
  options.port = std::to_string(port);
  options.token = token;
  options.requestTimeout = requestTimeout;
  if (reconnectDelay.count() > 0) options.reconnectDelay = reconnectDelay;
  return std::make_shared<RemoteDocumentStore>(options);
}

}  // namespace memoria::testing
