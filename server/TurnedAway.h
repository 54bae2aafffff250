#pragma once
// A connection over the limit: told why in a few bytes, then closed. Whatever it sent is
// read and dropped first, so the close does not reset the answer away.
#include <memory>

#include "server/ServerImpl.h"

namespace memoria::server {

class TurnedAway : public std::enable_shared_from_this<TurnedAway> {
 public:
  explicit TurnedAway(tcp::socket&& socket) : stream_(std::move(socket)) {}
  void Run();

 private:
  void Drain();

  beast::tcp_stream stream_;
  char scratch_[512];
};

}  // namespace memoria::server
