/*
 * Serves one accepted connection, one request at a time: Read, OnRead, the handler on the pool,
 * Send, then Read again while the connection is kept alive. Work that may block runs on the
 * server's pool, and its result is posted back to the stream's executor, where the stream is used.
 * Every pending step holds a shared_ptr to the session, so it must be owned by one before Run, and
 * it ends when no step is left. A WebSocket upgrade leaves this cycle by giving the stream to a
 * WsSession.
 */
#include "server/HttpSession.h"

#include "server/WsSession.h"

namespace memoria::server {

// Members are initialised in the order they are declared, so peer_ has to stand before stream_:
// the address must be read before the socket is moved away.
HttpSession::HttpSession(Server::Impl* server, tcp::socket&& socket)
    : server_(server), peer_(PeerOf(socket)), stream_(std::move(socket)) {}

HttpSession::~HttpSession() {
  // After a hand-over the connection is still open, so its place in the count is not given back
  // here.
  if (!handedOver_) --server_->openConnections;
}

void HttpSession::Run() {
  net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::Read, shared_from_this()));
}

void HttpSession::Read() {
  // A parser serves a single message, so each request gets a new one. buffer_ is kept, as it may
  // already hold the start of the next request.
  parser_.emplace();
  parser_->header_limit(16 * 1024);
  parser_->body_limit(server_->config.maxHttpBodyBytes);
  // The whole request, however slowly it trickles in.
  stream_.expires_after(std::chrono::seconds(server_->config.httpReadSeconds));
  http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(beast::error_code ec, std::size_t) {
  if (ec == http::error::end_of_stream || ec == beast::error::timeout) return Close();
  if (ec == http::error::body_limit || ec == http::error::header_limit) {
    server_->metrics.Refused("message.size");
    // The request was not read to its end, so the reply is made from an empty one. The connection
    // closes because the unread rest would be taken for the next request.
    Request req;
    return Send(ErrorResponse(req, http::status::payload_too_large, "message.size", "request too large"), true);
  }
  if (ec) return Close();
  Request req = parser_->release();
  ++server_->metrics.httpRequests;
  if (websocket::is_upgrade(req)) return Upgrade(std::move(req));
  // No further read starts until the answer is written, so replies leave in the order of their
  // requests.
  net::post(server_->pool, [self = shared_from_this(), req = std::move(req)]() mutable {
    Response res;
    try {
      res = self->server_->Handle(req, self->peer_);
    } catch (const std::exception& e) {
      self->server_->log.Error("request failed", {{"error", e.what()}, {"target", std::string(req.target())}});
      res = ErrorResponse(req, http::status::service_unavailable, "", "unavailable");
    }
    net::post(self->stream_.get_executor(), [self, res = std::move(res)]() mutable { self->Send(std::move(res), false); });
  });
}

void HttpSession::Upgrade(Request req) {
  if (req.target() != "/v1/db") {
    server_->metrics.Refused("http.path");
    return Send(ErrorResponse(req, http::status::not_found, "http.path", "no such endpoint"), true);
  }
  net::post(server_->pool, [self = shared_from_this(), req = std::move(req)]() mutable {
    std::optional<std::string> uid;
    bool limited = false, failed = false;
    try {
      uid = self->server_->Authenticate(req, self->peer_, &limited);
    } catch (const std::exception& e) {
      self->server_->log.Error("sign-in lookup failed", {{"error", e.what()}});
      failed = true;
    }
    net::post(self->stream_.get_executor(), [self, req = std::move(req), uid, limited, failed]() mutable {
      // A lookup that failed says nothing of the token: not a refusal, or the client would
      // drop an identity that is still good.
      if (failed) return self->Send(ErrorResponse(req, http::status::service_unavailable, "", "unavailable"), true);
      if (limited)
        return self->Send(ErrorResponse(req, http::status::too_many_requests, "auth.rate", "too many failed token checks; wait"),
                          true);
      if (!uid) {
        self->server_->metrics.Refused("auth.token");
        return self->Send(ErrorResponse(req, http::status::unauthorized, "auth.token", "missing or unknown token"), true);
      }
      if (self->server_->stopping) return self->Close();
      // Set before the stream moves, as this session's destructor runs soon after and must leave
      // the count alone.
      self->handedOver_ = true;
      // Worked out before req is moved into Run, which needs the request already read to answer
      // the handshake.
      const auto client = self->server_->ClientOf(req, self->peer_);
      std::make_shared<WsSession>(self->server_, std::move(self->stream_), *uid, client)->Run(std::move(req));
    });
  });
}

void HttpSession::Send(Response res, bool close) {
  if (close) res.keep_alive(false);
  // The write refers to the response until it completes, so the handler shares its ownership.
  auto shared = std::make_shared<Response>(std::move(res));
  http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
    if (ec || !shared->keep_alive() || self->server_->stopping) return self->Close();
    self->Read();
  });
}

void HttpSession::Close() {
  beast::error_code ec;
  // Closes the sending side only; the socket itself goes with the session. An error is ignored,
  // since the peer may have gone first.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
}

std::string HttpSession::PeerOf(const tcp::socket& socket) {
  beast::error_code ec;
  // Fails when the peer has already disconnected; the error code keeps that from throwing in the
  // constructor.
  const auto endpoint = socket.remote_endpoint(ec);
  return ec ? std::string("?") : endpoint.address().to_string();
}

}  // namespace memoria::server
