#pragma once
// One HTTP connection: requests answered in turn (Routes.cpp); a WebSocket upgrade hands the
// socket over to a WsSession.
#include <memory>
#include <optional>
#include <string>

#include "server/ServerImpl.h"

namespace memoria::server {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Server::Impl* server, tcp::socket&& socket);
  ~HttpSession();

  void Run();

 private:
  void Read();
  void OnRead(beast::error_code ec, std::size_t);
  void Upgrade(Request req);
  void Send(Response res, bool close);
  void Close();
  static std::string PeerOf(const tcp::socket& socket);

  Server::Impl* server_;
  std::string peer_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool handedOver_ = false;
};

}  // namespace memoria::server
