#pragma once
// One WebSocket client of the document database: its requests, its listeners, and everything
// sent to it, in order.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Messages.h"
#include "server/ServerImpl.h"

namespace memoria::server {

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  // `client`: the caller's address as the routes take it (a trusted proxy's client).
  WsSession(Server::Impl* server, beast::tcp_stream&& stream, std::string uid, std::string client);
  ~WsSession();

  // Accepts the upgrade `req` asked for, then serves the client.
  void Run(Request req);
  // From any thread: closes the connection after a notice.
  void Shutdown(std::string reason);
  // On the lane's thread, once its inbox has drained: writes what queued meanwhile.
  void FlushQueued();

 private:
  // A message as up to three pieces written as one: a snapshot is its own few bytes around
  // the document's text, which all the change's listeners share rather than copy.
  struct Outgoing {
    std::string text;
    ListenerHub::Text shared;
    std::string tail;
    Clock::time_point committedAt;
    std::size_t size() const { return text.size() + (shared ? shared->size() : 0) + tail.size(); }
  };

  // One connection's requests reach the database in the order they were sent: each starts
  // once the one before it has finished. An operation gets `finished`, to be called from any
  // thread with what is to run back on this connection before the next one starts.
  using Finished = std::function<void(std::function<void()>)>;
  using StorageOp = std::function<void(Finished)>;

  void OnAccept(beast::error_code ec);
  void WatchIdle();
  void Read();
  void OnRead(beast::error_code ec, std::size_t);
  bool TakeToken();
  void Refuse(std::int64_t id, protocol::ErrorCode code, const std::string& rule, const std::string& message);
  void Reply(protocol::Reply reply);
  void Queue(StorageOp op);
  void NextOp();
  template <typename Work>
  void OnStorage(std::int64_t id, Work work);
  void OnCommit(std::int64_t id, CommitRequest commit);
  void Dispatch(const std::string& text);
  void Listen(const protocol::Request& request);
  void Send(std::string text);
  void SendSnapshot(std::int64_t listen, ListenerHub::Text doc, Clock::time_point committedAt);
  void Enqueue(Outgoing message);
  void Flush();
  void Write();
  void OnWrite(beast::error_code ec, std::size_t);
  void CloseWith(const std::string& reason, websocket::close_code code = websocket::close_code::going_away);
  void DoClose();
  void Detach();
  void Finish();

  Server::Impl* server_;
  websocket::stream<beast::tcp_stream> ws_;
  Lane& lane_;
  std::deque<StorageOp> storageOps_;  // waiting for the one under way
  bool storageBusy_ = false;
  bool answerDue_ = false;  // the operation under way has not been answered yet
  net::steady_timer idle_;
  beast::flat_buffer buffer_;
  std::string uid_;
  std::string client_;
  std::map<std::int64_t, std::pair<std::string, std::shared_ptr<ListenerHub::Listener>>> listeners_;
  std::deque<Outgoing> outbox_;
  std::size_t outboxBytes_ = 0;
  std::vector<net::const_buffer> pieces_;  // of the frame being written
  std::size_t inFlight_ = 0;               // messages of the outbox in that frame
  bool writing_ = false, flushQueued_ = false;
  double tokens_;
  Clock::time_point last_;
  Clock::time_point heard_;  // anything from the client: a message, a ping, a pong
  Clock::time_point closeDeadline_{};
  bool accepted_ = false, closing_ = false, closeAfterSend_ = false, pinging_ = false, finished_ = false;
  websocket::close_code closeCode_ = websocket::close_code::going_away;
  std::string closeReason_;};

}  // namespace memoria::server
