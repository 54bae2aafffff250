#pragma once
// A bare WebSocket client of the test server that sends exactly the text it is given.
#include <gtest/gtest.h>

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>
#include <deque>
#include <optional>
#include <string>

#include "protocol/Messages.h"

namespace memoria::testing {

class RawClient {
 public:
  // `source`: the loopback address to connect from (another client as the server sees it).
  RawClient(std::uint16_t port, const std::string& token, const std::string& source = "") : ws_(ioc_) {
    namespace beast = boost::beast;
    namespace websocket = beast::websocket;
    if (!source.empty()) {
      auto& socket = beast::get_lowest_layer(ws_).socket();
      socket.open(boost::asio::ip::tcp::v4());
      socket.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(source), 0));
    }
    beast::get_lowest_layer(ws_).connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(20));
    ws_.set_option(websocket::stream_base::decorator([token](websocket::request_type& req) {
      if (!token.empty()) req.set(beast::http::field::authorization, "Bearer " + token);
    }));
    ws_.handshake(response_, "127.0.0.1", "/v1/db", error_);
  }
  boost::beast::error_code handshakeError() const { return error_; }

  bool Send(const std::string& text) {
    boost::beast::error_code ec;
    ws_.write(boost::asio::buffer(text), ec);
    return !ec;
  }
  // The next message from the server, in the order sent (a frame may hold several); nullopt
  // once it closed the connection (see closeReason).
  std::optional<nlohmann::json> Next() {
    while (waiting_.empty()) {
      boost::beast::flat_buffer buffer;
      boost::beast::error_code ec;
      ws_.read(buffer, ec);
      if (ec) {
        closeReason_ = ws_.reason();
        readError_ = ec;
        return std::nullopt;
      }
      const auto frame = boost::beast::buffers_to_string(buffer.data());
      ++frames_;
      for (const auto message : protocol::SplitFrame(frame)) waiting_.emplace_back(message);
    }
    auto message = nlohmann::json::parse(waiting_.front());
    waiting_.pop_front();
    ++messages_;
    return message;
  }
  // Frames read, and messages handed out by Next.
  int frames() const { return frames_; }
  int messages() const { return messages_; }
  // Sends `text` and reads until the reply (snapshots are skipped), which carries `id` when the
  // server could read it; nullopt when the server closed the connection instead.
  std::optional<nlohmann::json> Call(const std::string& text, std::int64_t id) {
    if (!Send(text)) return std::nullopt;
    while (auto j = Next()) {
      if (j->contains("ok")) {
        EXPECT_TRUE((*j)["id"] == id || (*j)["id"] == 0) << j->dump();
        return j;
      }
    }
    return std::nullopt;
  }
  boost::beast::websocket::close_reason closeReason() const { return closeReason_; }
  boost::beast::error_code readError() const { return readError_; }
  boost::beast::websocket::stream<boost::beast::tcp_stream>& stream() { return ws_; }

 private:
  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::websocket::response_type response_;
  boost::beast::error_code error_, readError_;
  boost::beast::websocket::close_reason closeReason_;
  std::deque<std::string> waiting_;  // read, not yet handed out
  int frames_ = 0, messages_ = 0;
};

}  // namespace memoria::testing
