/*
 * Sends a fixed 503 answer, then reads and discards input until a read fails. Pending handlers
 * hold the object, so it frees itself when the last one ends.
 */
#include "server/TurnedAway.h"

#include <string>

namespace memoria::server {

void TurnedAway::Run() {
  static const std::string answer = [] {
    const std::string body = R"({"error":{"rule":"connections.limit","message":"too many connections"}})";
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  // Set once and not renewed, so the write and all the reads share these two seconds.
  stream_.expires_after(std::chrono::seconds(2));
  net::async_write(stream_, net::buffer(answer), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return;
    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    self->Drain();
  });
}

void TurnedAway::Drain() {
  stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (!ec) self->Drain();
  });
}

}  // namespace memoria::server
