/*
 * Accepts TCP connections, answers HTTP requests, and serves document reads, commits and listeners
 * over WebSocket once a client upgrades on /v1/db. An HttpSession parses on its connection's
 * strand, has the request handled on a pool thread and posts the answer back; an authenticated
 * upgrade moves its socket into a WsSession. There, storage operations run one at a time in the
 * order they came, while replies and snapshots share one outbox. Committed changes reach the
 * sessions from the storage's change sink through the hub. A session's changing state belongs to
 * its strand; what connections share lives in Server::Impl behind mutexes or atomics. Stop undoes
 * Start in a fixed order.
 */
#include "server/Server.h"

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "protocol/Messages.h"
#include "server/AuthGuard.h"
#include "server/Hub.h"
#include "server/Rules.h"
#include "server/Tokens.h"

namespace memoria::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;
using protocol::ErrorCode;
using Clock = std::chrono::steady_clock;

namespace {

// Declared ahead because Impl keeps a map of sessions, while the class body needs Impl complete.
class WsSession;

using Response = http::response<http::string_body>;
using Request = http::request<http::string_body>;

// Builds an answer that matches the request's HTTP version and keep-alive wish. HttpSession::Send
// may still turn keep-alive off afterwards.
Response JsonResponse(const Request& req, http::status status, const json& body) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "application/json");
  // Answers made here can hold a fresh token (SignIn), so no cache may keep them.
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  res.body() = body.dump();
  // Comes after the body is set, because it works out Content-Length from it.
  res.prepare_payload();
  return res;
}

// The body has the form {"error":{"rule":...,"message":...}}. An empty rule marks a failure of the
// server rather than a refusal. Counting the refusal in the metrics is left to the caller.
Response ErrorResponse(const Request& req, http::status status, const std::string& rule, const std::string& message) {
  return JsonResponse(req, status, {{"error", {{"rule", rule}, {"message", message}}}});
}

// A file's size, modification time and hash, recomputed only when the first two change.
struct FileHash {
  // The size of the bytes that were hashed, not the one the directory reported, so the hash always
  // belongs to a body that was really sent.
  std::uintmax_t size = 0;
  std::filesystem::file_time_type mtime;
  // Empty until the first hash is made, which is how Content recognises a new entry.
  std::string sha256;
};

}  // namespace

// The state that connections share and the HTTP endpoints. Sessions hold a plain pointer to it, so
// it must outlive them; the order of the members matters both when they are built and when they
// are destroyed.
struct Server::Impl {
  Impl(ServerConfig c, std::shared_ptr<IStorage> s, Log& l)
      : config(std::move(c)), storage(std::move(s)), log(l), pool(std::size_t(config.storageThreads)), acceptor(ioc) {
    // Widened before multiplying: in 32 bits, anything from 2148 seconds up would overflow. With
    // 20 seconds the result is 20'000'000.
    ruleSettings.absentMicros = std::int64_t(config.absentSeconds) * 1'000'000;
  }

  // Stays ahead of authGuard and pool, which are built from its values.
  ServerConfig config;
  AuthGuard authGuard{config.maxAuthFailures, std::chrono::seconds(config.authWindowSeconds)};
  std::shared_ptr<IStorage> storage;
  Log& log;
  Metrics metrics;
  ListenerHub hub;
  rules::Settings ruleSettings;

  // Set once, by Stop. Accept, upgrades and keep-alive connections look at it and take on nothing
  // new.
  std::atomic<bool> stopping{false};
  // Counts HTTP and WebSocket connections together. Accept adds one, and the session that owns the
  // socket last takes it off; connections turned away are not counted.
  std::atomic<int> openConnections{0};

  std::mutex authMutex;
  // Tokens that storage has already confirmed, by hash, so that plain tokens are not kept in
  // memory. Entries stay as long as the server does, and a token found here is not looked up in
  // storage again.
  std::unordered_map<std::string, std::string> uidByHash;

  std::mutex sessionsMutex;
  // Sessions from the start of their handshake until Finish. The pointers are weak, so the map
  // keeps no session alive; Stop waits for it to become empty.
  std::map<WsSession*, std::weak_ptr<WsSession>> sessions;

  std::mutex configMutex;
  // The time of the file that configText came from; it moves only when a load succeeds.
  std::filesystem::file_time_type configMtime;
  // The last good configuration, as compact JSON; empty until one has been loaded.
  std::string configText;

  std::mutex contentMutex;
  // Keyed by the resolved path, so that several links to one file share a hash.
  std::map<std::string, FileHash> hashes;

  // One lock for both intake files, so that the lines of two requests never mix.
  std::mutex intakeMutex;

  // Last, so that handlers destroyed with them still find the state above. The pool outlives
  // the io_context: sessions still waiting there when it goes hold strands of the pool.
  net::thread_pool pool;
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::steady_timer acceptPause{ioc};
  std::vector<std::thread> threads;

  void Accept();
  // The caller's uid; nothing for a missing or unknown token, or (with `limited` set) when
  // `peer` failed too often lately.
  std::optional<std::string> Authenticate(const Request& req, const std::string& peer, bool* limited = nullptr);
  // Runs on a pool thread, since it may wait for storage or files. What it throws becomes a 503 in
  // HttpSession.
  Response Handle(const Request& req, const std::string& peer);
  Response SignIn(const Request& req);
  Response RemoteConfig(const Request& req);
  Response Content(const Request& req, std::string_view rest);
  Response Intake(const Request& req, const std::string& uid, const char* file);
};

namespace {

// One WebSocket client: its requests, its listeners, and everything sent to it, in order.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  // The initialisers follow the order of the members: idle_ takes its executor from ws_ once that
  // owns the stream, and heard_ copies last_. The token bucket starts full, at two seconds' worth
  // of messages.
  WsSession(Server::Impl* server, beast::tcp_stream&& stream, std::string uid)
      : server_(std::move(server)), ws_(std::move(stream)),
        idle_(ws_.get_executor()), uid_(std::move(uid)), tokens_(double(server_->config.messagesPerSecond) * 2),
        last_(Clock::now()), heard_(last_) {}

  // Called on the connection's strand, once, right after construction through make_shared, because
  // it needs shared_from_this.
  void Run(Request req) {
    auto& cfg = server_->config;
    // The stream still carries the deadline of the HTTP read, which would otherwise cut the
    // WebSocket off in the middle of its life.
    beast::get_lowest_layer(ws_).expires_never();
    // The idle time-out is ours (WatchIdle): Beast's would drop the socket without a word.
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(10);
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ws_.set_option(timeout);
    // Beast handles pings and pongs inside its own reads and OnRead never sees them. Without this
    // hook a client that only answers pings would be closed as idle.
    ws_.control_callback([this](websocket::frame_type, beast::string_view) { heard_ = Clock::now(); });
    ws_.read_message_max(cfg.maxMessageBytes);
    // Each write then leaves as a single WebSocket frame, its size chosen by Write.
    ws_.auto_fragment(false);
    {
      std::lock_guard lock(server_->sessionsMutex);
      // Entered before the handshake, so that Stop also waits for a session that is still being
      // accepted.
      server_->sessions[this] = weak_from_this();
    }
    ws_.async_accept(req, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
  }

  // From any thread: closes the connection after a notice.
  void Shutdown(std::string reason) {
    // CloseWith touches the outbox and the flags, so it must run on the strand. The captured
    // pointer keeps the session alive until then.
    net::post(ws_.get_executor(), [self = shared_from_this(), reason = std::move(reason)] { self->CloseWith(reason); });
  }

  ~WsSession() {
    // The metric rises only after a successful handshake, so a failed one must not lower it. The
    // count of open connections was taken over from HttpSession and is given back in either case.
    if (accepted_) --server_->metrics.connections;
    --server_->openConnections;
  }

 private:
  // A message as up to three pieces written as one: a snapshot is its own few bytes around
  // the document's text, which all the change's listeners share rather than copy.
  struct Outgoing {
    std::string text;
    ListenerHub::Text shared;
    std::string tail;
    // Set for snapshots only; the default value tells Write that there is no relay time to
    // measure.
    Clock::time_point committedAt;
    std::size_t size() const { return text.size() + (shared ? shared->size() : 0) + tail.size(); }
  };

  void OnAccept(beast::error_code ec) {
    if (ec) return Finish();
    accepted_ = true;
    ++server_->metrics.connections;
    // Idle time counts from the end of the handshake, not from the session's construction.
    heard_ = Clock::now();
    WatchIdle();
    Read();
  }

  // Half the idle time without a word from the client: a ping. The whole idle time: a notice
  // and a close frame saying why. A client that does not let even those go out within the
  // close's own time-out loses the socket.
  void WatchIdle() {
    // Messages do not reset the timer; it looks at heard_ again when it fires. With 60 idle
    // seconds, silence brings a ping at 30. If the pong comes at 30.1, the timer fires at 60,
    // finds 29.9 seconds of silence and waits until 60.1 for the next ping. Without a pong it
    // closes the connection at 60.
    const auto idle = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(server_->config.idleSeconds));
    const auto now = Clock::now();
    Clock::time_point next;
    if (closing_) {
      // The default value means that no deadline is set yet. It is fixed once, so later calls
      // cannot push it back.
      if (closeDeadline_ == Clock::time_point{}) closeDeadline_ = now + std::chrono::seconds(10);
      if (now >= closeDeadline_) {
        beast::error_code ec;
        // Closing the socket makes the pending operations fail, and their handlers then end the
        // session through Finish. No new timer is set.
        beast::get_lowest_layer(ws_).socket().close(ec);
        return;
      }
      next = closeDeadline_;
    } else if (now - heard_ >= idle) {
      server_->metrics.Refused("connection.idle");
      return CloseWith("idle", websocket::close_code::policy_error);
    } else if (now - heard_ >= idle / 2) {
      if (!pinging_) {
        // Stays set until the ping has been written, because Beast allows only one ping at a time
        // on a stream.
        pinging_ = true;
        ws_.async_ping({}, [self = shared_from_this()](beast::error_code) { self->pinging_ = false; });
      }
      next = heard_ + idle;
    } else {
      next = heard_ + idle / 2;
    }
    // A new expiry cancels the earlier wait, whose handler then sees an error and does nothing. So
    // CloseWith can call WatchIdle without leaving two timers running.
    idle_.expires_at(next);
    idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // A timer that had already expired when Finish cancelled it still arrives without an error;
      // finished_ catches that case.
      if (!ec && !self->finished_) self->WatchIdle();
    });
  }

  void Read() {
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
  }

  // One read is under way at a time; the next starts only after this message has been dispatched.
  // Dispatching merely queues the storage work, so reading goes on while an operation runs.
  void OnRead(beast::error_code ec, std::size_t) {
    if (ec == websocket::error::message_too_big) {
      server_->metrics.Refused("message.size");
      server_->log.Warning("message too large", {{"uid", uid_}});
      return CloseWith("message.size", websocket::close_code::too_big);
    }
    if (ec) return Finish();
    heard_ = Clock::now();
    ++server_->metrics.messages;
    // Copied out before the buffer is emptied, because the next read reuses it.
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!ws_.got_text()) {
      // A binary message has no number to answer to, so the refusal carries 0. It also costs no
      // token, since the bucket is asked only for text.
      Refuse(0, ErrorCode::BadRequest, "message.format", "messages are JSON text");
    } else if (!TakeToken()) {
      std::int64_t id = 0;
      // Decoded for its number alone, so that the client can tell which request was refused; the
      // result is dropped.
      protocol::DecodeRequest(text, &id);
      Refuse(id, ErrorCode::RateLimited, "message.rate", "too many messages");
    } else {
      Dispatch(text);
    }
    // Handling the message may itself have closed the session, for example when the answer
    // overfilled the outbox.
    if (!closing_) Read();
  }

  // A token bucket refilled by the time passed and holding at most two seconds' worth. At 20
  // messages a second it starts with 40, so a burst of 40 passes; half a second later 10 more may.
  // A refused message takes nothing, but the refill is still credited.
  bool TakeToken() {
    const auto now = Clock::now();
    const double rate = server_->config.messagesPerSecond;
    tokens_ = std::min(rate * 2, tokens_ + rate * std::chrono::duration<double>(now - last_).count());
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

  // Answers at once without passing through the storage queue, so a refusal can overtake the
  // replies to earlier requests. Clients have to match replies by number.
  void Refuse(std::int64_t id, ErrorCode code, const std::string& rule, const std::string& message) {
    server_->metrics.Refused(rule);
    protocol::Reply reply;
    reply.id = id;
    reply.error = protocol::Error{code, rule, message};
    Send(protocol::EncodeServerMessage(reply));
  }

  // Counts a refusal when the error is Denied or names a rule. A storage failure has an empty rule
  // and is left out, since no rule refused it.
  void Reply(protocol::Reply reply) {
    if (reply.error && (reply.error->code == ErrorCode::Denied || !reply.error->rule.empty()))
      server_->metrics.Refused(reply.error->rule);
    Send(protocol::EncodeServerMessage(reply));
  }

  // One connection's requests reach the database in the order they were sent: each starts
  // once the one before it has finished. An operation gets `finished`, to be called from any
  // thread with what is to run back on this connection before the next one starts.
  using Finished = std::function<void(std::function<void()>)>;
  using StorageOp = std::function<void(Finished)>;

  // Must be called on the strand, like NextOp: the queue and its flags have no lock.
  void Queue(StorageOp op) {
    storageOps_.push_back(std::move(op));
    if (!storageBusy_) NextOp();
  }

  // Operations still waiting when the client disconnects are run all the same, since finished_ is
  // not checked here; Enqueue then drops their replies.
  void NextOp() {
    if (storageOps_.empty()) {
      storageBusy_ = false;
      return;
    }
    storageBusy_ = true;
    answerDue_ = true;
    // Taken out of the queue before it runs, because the operation may outlast this call and more
    // may be queued meanwhile.
    auto op = std::move(storageOps_.front());
    storageOps_.pop_front();
    // An operation must call this exactly once. Without the call the connection's queue stands
    // still for good; a second call would start two operations side by side.
    op([self = shared_from_this()](std::function<void()> then) {
      net::post(self->ws_.get_executor(), [self, then = std::move(then)] {
        // Cleared before the reply is sent, or Flush would hold that reply back as if another
        // answer were still to come.
        self->answerDue_ = false;
        then();
        self->NextOp();
      });
    });
  }

  // Runs `work` on a storage thread and hands its reply back to this connection.
  template <typename Work>
  void OnStorage(std::int64_t id, Work work) {
    Queue([self = shared_from_this(), id, work = std::move(work)](Finished finished) mutable {
      net::post(self->server_->pool, [self, id, work = std::move(work), finished = std::move(finished)]() mutable {
        protocol::Reply reply;
        // An exception must still end in `finished`, or the requests behind this one would never
        // start.
        try {
          reply = work();
        } catch (const std::exception& e) {
          self->server_->log.Error("storage failed", {{"error", e.what()}});
          reply.error = protocol::Error{ErrorCode::Unavailable, "", "storage unavailable"};
        }
        reply.id = id;
        finished([self, reply = std::move(reply)]() mutable { self->Reply(std::move(reply)); });
      });
    });
  }

  // A commit: queued straight to a storage with a writer of its own, else on a storage thread.
  void OnCommit(std::int64_t id, CommitRequest commit) {
    // Goes through the same queue as reads, so a get sent after a commit runs only once that
    // commit is finished.
    Queue([self = shared_from_this(), id, commit = std::move(commit)](Finished finished) mutable {
      auto server = self->server_;
      auto run = [self, server, id, commit = std::move(commit), finished = std::move(finished)]() mutable {
        auto check = [server](const CommitRequest& r, const DocMap& before, DocMap& after) {
          // The rules judge by the time already stamped on the written documents, when there are
          // any, so a check and the stored `updated` cannot disagree by a few microseconds.
          const auto now = after.empty() ? Now() : after.begin()->second.doc.updated;
          return rules::CheckCommit(server->ruleSettings, r, before, after, now);
        };
        // The storage calls `check` with the documents before and after the commit, and the last
        // callback with the outcome. Both capture the server rather than using strand state,
        // because they may run on another thread.
        server->storage->CommitAsync(
            std::move(commit), std::move(check),
            [self, server, id, finished = std::move(finished)](CommitOutcome outcome, std::exception_ptr error) {
              protocol::Reply reply;
              reply.id = id;
              if (error) {
                try {
                  // Rethrown only to get at its text for the log. The client is told no more than
                  // that storage is unavailable.
                  std::rethrow_exception(error);
                } catch (const std::exception& e) {
                  server->log.Error("storage failed", {{"error", e.what()}});
                } catch (...) {
                  server->log.Error("storage failed");
                }
                reply.error = protocol::Error{ErrorCode::Unavailable, "", "storage unavailable"};
              } else if (outcome.refusal) {
                // Conflicts have a counter of their own, in addition to the refusal that Reply
                // counts by rule.
                if (outcome.refusal->code == ErrorCode::Conflict) ++server->metrics.conflicts;
                reply.error = protocol::Error{outcome.refusal->code, outcome.refusal->rule, outcome.refusal->message};
              } else {
                ++server->metrics.commits;
              }
              finished([self, reply = std::move(reply)]() mutable { self->Reply(std::move(reply)); });
            });
      };
      // A storage that queues commits returns without waiting, so it can be called from the
      // network thread. Any other may block, and would hold up the connections that thread serves.
      if (server->storage->QueuesCommits())
        run();
      else
        net::post(server->pool, std::move(run));
    });
  }

  // Decodes one message and routes it by operation. The number is filled in even when decoding
  // fails, if the text had one, so that the refusal can be matched.
  void Dispatch(const std::string& text) {
    std::int64_t id = 0;
    auto decoded = protocol::DecodeRequest(text, &id);
    if (auto* error = std::get_if<protocol::Error>(&decoded)) {
      // Tells the two rules apart by the decoder's message, so this text must stay the same as the
      // one DecodeRequest gives.
      const bool unknownOp = error->message == "unknown operation";
      return Refuse(id, ErrorCode::BadRequest, unknownOp ? "message.op" : "message.format", error->message);
    }
    auto& request = std::get<protocol::Request>(decoded);
    auto server = server_;
    const std::string uid = uid_;
    switch (request.op) {
      case protocol::Op::Get:
        // The document is read first and judged afterwards, because the rule depends on its
        // current state. It enters the reply only if the rule passes.
        return OnStorage(id, [server, uid, path = request.path] {
          protocol::Reply reply;
          auto doc = server->storage->Get(path).doc;
          if (auto refusal = rules::CheckGet(uid, doc))
            reply.error = protocol::Error{refusal->code, refusal->rule, refusal->message};
          else
            reply.doc = std::move(doc);
          return reply;
        });
      case protocol::Op::Query: {
        // This rule needs only the caller and the request, so a refused query never reaches
        // storage.
        if (auto refusal = rules::CheckQuery(uid, request))
          return Refuse(id, refusal->code, refusal->rule, refusal->message);
        return OnStorage(id, [server, request] {
          protocol::Reply reply;
          reply.docs = server->storage->Query(request.collection, request.field, request.value, request.limit);
          return reply;
        });
      }
      case protocol::Op::Listen:
        return Listen(request);
      case protocol::Op::Unlisten: {
        // An unknown number is not an error: the client wanted no listener and there is none. The
        // reply is sent at once, without waiting for queued storage work.
        auto it = listeners_.find(request.listen);
        if (it != listeners_.end()) {
          server_->hub.Remove(it->second.first, it->second.second);
          listeners_.erase(it);
        }
        protocol::Reply reply;
        reply.id = id;
        return Reply(reply);
      }
      case protocol::Op::Set:
      case protocol::Op::Update:
      case protocol::Op::Delete:
      case protocol::Op::Commit: {
        // The caller's uid comes from the session and not from the message, so a client cannot
        // commit in another's name.
        CommitRequest commit{uid_, request.reads, request.writes};
        if (request.op != protocol::Op::Commit) {
          const auto kind = request.op == protocol::Op::Set      ? protocol::WriteKind::Set
                            : request.op == protocol::Op::Update ? protocol::WriteKind::Update
                                                                 : protocol::WriteKind::Delete;
          // A single set, update or delete becomes a commit of one write and so passes the same
          // rules as a larger one.
          commit.writes = {protocol::Write{kind, request.path, request.fields}};
        }
        return OnCommit(id, std::move(commit));
      }
    }
  }

  void Listen(const protocol::Request& request) {
    // Both limits are checked before anything is registered. With a limit of 10 listeners, the
    // eleventh is refused.
    if (listeners_.count(request.listen))
      return Refuse(request.id, ErrorCode::BadRequest, "message.format", "listener number in use");
    if (int(listeners_.size()) >= server_->config.listenersPerConnection)
      return Refuse(request.id, ErrorCode::LimitReached, "listeners.limit", "too many listeners on this connection");
    // Registered before the first read, so no change falls in between (see ListenerHub).
    std::weak_ptr<WsSession> weak = weak_from_this();
    auto executor = ws_.get_executor();
    const auto listen = request.listen;
    // The hub may call this on another thread, so it only posts to the strand. The session is held
    // weakly, since otherwise the hub's listener and the session would keep each other alive.
    auto listener = server_->hub.Add(request.path, [weak, executor, listen](const ListenerHub::Text& doc, Clock::time_point at) {
      net::post(executor, [weak, doc, listen, at]() mutable {
        if (auto self = weak.lock()) self->SendSnapshot(listen, std::move(doc), at);
      });
    });
    // Entered at once, before the read is done, so that a second listen with the same number is
    // refused and a disconnect removes this one too.
    listeners_[listen] = {request.path, listener};
    Queue([self = shared_from_this(), listener, request](Finished finished) {
      net::post(self->server_->pool, [self, listener, request, finished = std::move(finished)] {
        auto server = self->server_;
        protocol::Reply reply;
        reply.id = request.id;
        try {
          auto doc = server->storage->Get(request.path).doc;
          if (auto refusal = rules::CheckListen(self->uid_, doc))
            reply.error = protocol::Error{refusal->code, refusal->rule, refusal->message};
          else
            listener->Activate(doc);
        } catch (const std::exception& e) {
          server->log.Error("storage failed", {{"error", e.what()}});
          reply.error = protocol::Error{ErrorCode::Unavailable, "", "storage unavailable"};
        }
        finished([self, reply = std::move(reply), listen = request.listen]() mutable {
          // A refused or failed listen is taken out again, which frees its number. The client may
          // have sent an unlisten in the meantime, hence the lookup.
          if (reply.error) {
            auto it = self->listeners_.find(listen);
            if (it != self->listeners_.end()) {
              self->server_->hub.Remove(it->second.first, it->second.second);
              self->listeners_.erase(it);
            }
          }
          self->Reply(std::move(reply));
        });
      });
    });
  }

  void Send(std::string text) { Enqueue(Outgoing{std::move(text), nullptr, {}, {}}); }

  // The bytes of protocol::EncodeSnapshot(listen, *doc), written around the shared document.
  void SendSnapshot(std::int64_t listen, ListenerHub::Text doc, Clock::time_point committedAt) {
    auto frame = protocol::SnapshotAround(listen);
    Enqueue(Outgoing{std::move(frame.head), std::move(doc), std::move(frame.tail), committedAt});
  }

  void Enqueue(Outgoing message) {
    // Once the closing notice is queued nothing may follow it, so late replies and snapshots are
    // dropped here.
    if (closing_) return;
    // Counts the shared text in full for each session, although memory holds it once: the bound is
    // on what this client has still to read.
    outboxBytes_ += message.size();
    outbox_.push_back(std::move(message));
    // A client that does not read its snapshots is closed rather than sent fewer of them.
    if (outboxBytes_ > 8 * 1024 * 1024) {
      server_->log.Warning("slow client closed", {{"uid", uid_}});
      return CloseWith("overloaded");
    }
    Flush();
  }

  // Starts a write of what waits unless one is under way. While a storage operation of this
  // connection awaits its answer, that answer is usually already posted behind this message (a
  // writer's own snapshot comes just before its reply): the write waits one turn of the
  // strand, so that the two leave in one frame.
  void Flush() {
    // Only one write may be under way on the stream. When it ends, OnWrite takes up what has
    // gathered, so nothing is lost by returning here.
    if (writing_ || flushPosted_ || outbox_.empty()) return;
    if (!answerDue_) return Write();
    flushPosted_ = true;
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      self->flushPosted_ = false;
      if (!self->finished_) self->Flush();
    });
  }

  // Everything waiting, up to a bound, as one frame: the messages one after the other, a
  // separator between two (protocol::SplitFrame).
  void Write() {
    constexpr std::size_t kFrameBytes = 256 * 1024;
    static const char separator = protocol::kMessageSeparator;
    const auto now = Clock::now();
    pieces_.clear();
    std::size_t bytes = 0, count = 0;
    for (const auto& next : outbox_) {
      // The first message always goes, however large, or it would block the outbox forever. With
      // 200 KiB and 100 KiB waiting, the second would make 300 and is left for the next frame.
      if (count > 0 && bytes + next.size() > kFrameBytes) break;
      // The relay time runs from the commit to the start of this write, so it includes the wait in
      // the outbox.
      if (next.committedAt != Clock::time_point{})
        server_->metrics.ObserveRelay(std::chrono::duration<double>(now - next.committedAt).count());
      if (count > 0) pieces_.push_back(net::buffer(&separator, 1));
      pieces_.push_back(net::buffer(next.text));
      if (next.shared) pieces_.push_back(net::buffer(*next.shared));
      if (!next.tail.empty()) pieces_.push_back(net::buffer(next.tail));
      bytes += next.size() + 1;
      ++count;
    }
    // OnWrite removes exactly this many from the front; messages added during the write stay
    // behind them.
    inFlight_ = count;
    writing_ = true;
    server_->metrics.Sent(count);
    ws_.text(true);
    ws_.async_write(pieces_, beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) return Finish();
    // Sizes are subtracted before the message is dropped, so outboxBytes_ stays the sum of what
    // the outbox holds.
    for (; inFlight_ > 0; --inFlight_) {
      outboxBytes_ -= outbox_.front().size();
      outbox_.pop_front();
    }
    // What queued meanwhile goes at once: it has waited a write already.
    if (!outbox_.empty()) return Write();
    // Reached only with an empty outbox, so the notice has been written before the close frame
    // starts.
    if (closeAfterSend_) DoClose();
  }

  // The first reason wins and later calls do nothing. Before the handshake is done there is no
  // WebSocket to carry a notice, so nothing happens then either.
  void CloseWith(const std::string& reason, websocket::close_code code = websocket::close_code::going_away) {
    if (closing_ || !accepted_) return;
    closeCode_ = code;
    closeReason_ = reason;
    // Listeners go first, so that the hub stops producing snapshots for a client that is leaving.
    Detach();
    // The notice goes out after what is already queued; then the close.
    Outgoing notice{protocol::EncodeServerMessage(protocol::Notice{reason}), nullptr, {}, {}};
    outboxBytes_ += notice.size();
    outbox_.push_back(std::move(notice));
    closing_ = true;
    closeAfterSend_ = true;
    // Skips Flush, which might wait for a storage answer. If a write is under way, OnWrite carries
    // on to the notice.
    if (!writing_) Write();
    WatchIdle();  // from now on, the close's own time-out
  }

  // Ends in Finish whether or not the client answers the close frame. The wait is bounded by the
  // deadline WatchIdle has set.
  void DoClose() {
    websocket::close_reason why(closeCode_);
    why.reason = closeReason_;
    ws_.async_close(why, [self = shared_from_this()](beast::error_code) { self->Finish(); });
  }

  void Detach() {
    for (auto& [listen, entry] : listeners_) server_->hub.Remove(entry.first, entry.second);
    listeners_.clear();
  }

  // The end of the session by any path. It may run more than once, for instance when a read and a
  // write both fail: every step is harmless when repeated. The object itself goes when the last
  // handler lets go of it.
  void Finish() {
    Detach();
    closing_ = true;
    finished_ = true;
    idle_.cancel();
    std::lock_guard lock(server_->sessionsMutex);
    server_->sessions.erase(this);
  }

  Server::Impl* server_;
  websocket::stream<beast::tcp_stream> ws_;
  std::deque<StorageOp> storageOps_;  // waiting for the one under way
  bool storageBusy_ = false;
  bool answerDue_ = false;  // the operation under way has not been answered yet
  net::steady_timer idle_;
  beast::flat_buffer buffer_;
  std::string uid_;
  // By the client's own listener number: the document's path and the hub's entry, both of which
  // are needed to remove it.
  std::map<std::int64_t, std::pair<std::string, std::shared_ptr<ListenerHub::Listener>>> listeners_;
  std::deque<Outgoing> outbox_;
  // The bytes of all messages in outbox_, those being written included.
  std::size_t outboxBytes_ = 0;
  std::vector<net::const_buffer> pieces_;  // of the frame being written
  std::size_t inFlight_ = 0;               // messages of the outbox in that frame
  bool writing_ = false, flushPosted_ = false;
  // May hold fractions, so that frequent messages still earn their part of a token.
  double tokens_;
  Clock::time_point last_;
  Clock::time_point heard_;  // anything from the client: a message, a ping, a pong
  Clock::time_point closeDeadline_{};
  bool accepted_ = false, closing_ = false, closeAfterSend_ = false, pinging_ = false, finished_ = false;
  websocket::close_code closeCode_ = websocket::close_code::going_away;
  std::string closeReason_;
};

// One HTTP connection: requests answered in turn; a WebSocket upgrade hands the socket over.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // peer_ is read from the socket before stream_ takes it over; the order of the members ensures
  // this.
  HttpSession(Server::Impl* server, tcp::socket&& socket)
      : server_(std::move(server)), peer_(PeerOf(socket)), stream_(std::move(socket)) {}
  ~HttpSession() {
    // After an upgrade the WsSession gives the connection back instead; doing it twice would let
    // in more than the limit.
    if (!handedOver_) --server_->openConnections;
  }

  void Run() {
    // Moves to the connection's strand, since the accept handler does not run on it.
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::Read, shared_from_this()));
  }

 private:
  void Read() {
    // A parser serves one message only, so each request gets a new one. buffer_ is kept, since it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(server_->config.maxHttpBodyBytes);
    // The whole request, however slowly it trickles in.
    stream_.expires_after(std::chrono::seconds(server_->config.httpReadSeconds));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout) return Close();
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      server_->metrics.Refused("message.size");
      // The request was not read completely, so an empty one stands in to build the answer. The
      // connection must close: the rest of the body would be taken for a new request.
      Request req;
      return Send(ErrorResponse(req, http::status::payload_too_large, "message.size", "request too large"), true);
    }
    if (ec) return Close();
    Request req = parser_->release();
    ++server_->metrics.httpRequests;
    if (websocket::is_upgrade(req)) return Upgrade(std::move(req));
    // No read is pending while the pool works on this request, so the answers leave in the order
    // of the requests.
    net::post(server_->pool, [self = shared_from_this(), req = std::move(req)]() mutable {
      Response res;
      try {
        res = self->server_->Handle(req, self->peer_);
      } catch (const std::exception& e) {
        self->server_->log.Error("request failed", {{"error", e.what()}, {"target", std::string(req.target())}});
        res = ErrorResponse(req, http::status::service_unavailable, "", "unavailable");
      }
      // Back to the strand, because the stream may not be used from a pool thread.
      net::post(self->stream_.get_executor(), [self, res = std::move(res)]() mutable { self->Send(std::move(res), false); });
    });
  }

  // The path is checked before the token, so a wrong one costs no lookup. Refusals here are plain
  // HTTP answers that end the connection.
  void Upgrade(Request req) {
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
        // Stop may have begun during the lookup. A session started now could miss its round of
        // shutdown notices.
        if (self->server_->stopping) return self->Close();
        // Set before the stream is moved out, so this object's destructor leaves the connection
        // count alone.
        self->handedOver_ = true;
        std::make_shared<WsSession>(self->server_, std::move(self->stream_), *uid)->Run(std::move(req));
      });
    });
  }

  void Send(Response res, bool close) {
    if (close) res.keep_alive(false);
    // The write works on the response by reference, so the handler shares it and keeps it alive
    // until the write is done.
    auto shared = std::make_shared<Response>(std::move(res));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
      // With `close` set, keep-alive is off and this ends the connection. During a shutdown a
      // keep-alive client is also let go after its answer.
      if (ec || !shared->keep_alive() || self->server_->stopping) return self->Close();
      self->Read();
    });
  }

  // Ends only the sending side; the socket itself closes when the last handler releases the
  // session.
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  static std::string PeerOf(const tcp::socket& socket) {
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    // A client that is already gone has no address any more, and such connections share the name
    // "?".
    return ec ? std::string("?") : endpoint.address().to_string();
  }

  Server::Impl* server_;
  std::string peer_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool handedOver_ = false;
};

// A connection over the limit: told why in a few bytes, then closed. Whatever it sent is
// read and dropped first, so the close does not reset the answer away.
class TurnedAway : public std::enable_shared_from_this<TurnedAway> {
 public:
  explicit TurnedAway(tcp::socket&& socket) : stream_(std::move(socket)) {}
  void Run() {
    // Static, because the buffer must outlive the write, and made only once. The length is taken
    // from the body, so the text can be changed freely.
    static const std::string answer = [] {
      const std::string body = R"({"error":{"rule":"connections.limit","message":"too many connections"}})";
      return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    // One deadline for the answer and the draining, so a client over the limit holds its
    // descriptor for about two seconds at most.
    stream_.expires_after(std::chrono::seconds(2));
    net::async_write(stream_, net::buffer(answer), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      self->Drain();
    });
  }

 private:
  // Runs until the client closes or the deadline makes the read fail. The bytes are never looked
  // at.
  void Drain() {
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->Drain();
    });
  }
  beast::tcp_stream stream_;
  char scratch_[512];
};

}  // namespace

// One accept is pending at a time and its handler starts the next. Errors other than missing
// descriptors concern a single connection, so accepting goes on at once.
void Server::Impl::Accept() {
  // Each connection gets its own strand: its handlers never overlap, even with several network
  // threads, and the sessions need no locks for their own state.
  acceptor.async_accept(net::make_strand(ioc), [self = this](beast::error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (!ec) {
      // Small messages, often two in a row to one client (a snapshot and a reply): each goes
      // out as it is written instead of waiting for the client's acknowledgement of the last.
      beast::error_code optionEc;
      socket.set_option(tcp::no_delay(true), optionEc);
      // Only this handler raises the count, and one accept runs at a time, so checking first and
      // adding afterwards cannot exceed the limit.
      if (self->openConnections.load() >= self->config.maxConnections) {
        self->metrics.Refused("connections.limit");
        std::make_shared<TurnedAway>(std::move(socket))->Run();
      } else {
        ++self->openConnections;
        std::make_shared<HttpSession>(self, std::move(socket))->Run();
      }
    } else if (ec == net::error::no_descriptors) {
      // Retrying at once would spin on the same error: a pause lets connections close first.
      self->metrics.Refused("connections.descriptors");
      self->log.Warning("out of file descriptors");
      self->acceptPause.expires_after(std::chrono::milliseconds(100));
      self->acceptPause.async_wait([self](beast::error_code waitEc) {
        if (!waitEc && !self->stopping) self->Accept();
      });
      // The timer calls Accept later; falling through would start a second accept beside it.
      return;
    }
    self->Accept();
  });
}

// Known tokens are answered from memory before the guard is asked, so a peer with too many
// failures can still use a good one. A request without a bearer token returns at once and does not
// count as a failure.
std::optional<std::string> Server::Impl::Authenticate(const Request& req, const std::string& peer, bool* limited) {
  const auto header = req[http::field::authorization];
  auto token = BearerToken(std::string_view(header.data(), header.size()));
  if (!token) return std::nullopt;
  const std::string hash = Sha256Hex(*token);
  {
    std::lock_guard lock(authMutex);
    auto it = uidByHash.find(hash);
    if (it != uidByHash.end()) return it->second;  // known good: no guess
  }
  if (const auto verdict = authGuard.Before(peer); verdict != AuthGuard::Verdict::Check) {
    if (verdict == AuthGuard::Verdict::RefuseAndReport)
      log.Warning("token guessing: requests refused", {{"peer", peer}, {"failures", authGuard.failures(peer)}});
    metrics.Refused("auth.rate");
    if (limited) *limited = true;
    return std::nullopt;
  }
  // Called without the lock, so a slow lookup does not hold up other callers. Two threads may look
  // up the same token; the second emplace changes nothing.
  auto uid = storage->UserForTokenHash(hash);
  if (uid) {
    std::lock_guard lock(authMutex);
    uidByHash.emplace(hash, *uid);
  } else {
    authGuard.Failed(peer);
  }
  return uid;
}

// Health, metrics and sign-in are answered before the token check and everything below needs a
// token. A known path with the wrong method, apart from sign-in, falls through to the 404.
Response Server::Impl::Handle(const Request& req, const std::string& peer) {
  const std::string_view target(req.target().data(), req.target().size());
  // Cuts off the query: "/v1/config?x=1" becomes "/v1/config". Without a '?' the whole target is
  // kept.
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/healthz" && req.method() == http::verb::get) {
    const bool ok = storage->Healthy();
    return JsonResponse(req, ok ? http::status::ok : http::status::service_unavailable,
                        {{"status", ok ? "ok" : "storage unavailable"}, {"storage", storage->Name()}});
  }
  if (path == "/metrics" && req.method() == http::verb::get) {
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, "text/plain; version=0.0.4");
    res.keep_alive(req.keep_alive());
    res.body() = metrics.Text(hub.Count());
    res.prepare_payload();
    return res;
  }
  if (path == "/v1/signin") {
    if (req.method() != http::verb::post) return ErrorResponse(req, http::status::method_not_allowed, "http.method", "POST");
    return SignIn(req);
  }
  bool limited = false;
  auto uid = Authenticate(req, peer, &limited);
  if (limited) return ErrorResponse(req, http::status::too_many_requests, "auth.rate", "too many failed token checks; wait");
  if (!uid) {
    metrics.Refused("auth.token");
    return ErrorResponse(req, http::status::unauthorized, "auth.token", "missing or unknown token");
  }
  if (path == "/v1/config" && req.method() == http::verb::get) return RemoteConfig(req);
  constexpr std::string_view kContent = "/v1/content/";
  if (path.substr(0, kContent.size()) == kContent && req.method() == http::verb::get)
    return Content(req, path.substr(kContent.size()));
  if (path == "/v1/analytics" && req.method() == http::verb::post) return Intake(req, *uid, "analytics.jsonl");
  if (path == "/v1/crashes" && req.method() == http::verb::post) return Intake(req, *uid, "crashes.jsonl");
  metrics.Refused("http.path");
  return ErrorResponse(req, http::status::not_found, "http.path", "no such endpoint");
}

// Makes a new user at each call. Storage receives only the token's hash, so this answer is the
// only time the token can be read.
Response Server::Impl::SignIn(const Request& req) {
  const std::string uid = NewUserId();
  const std::string token = NewToken();
  // Stored before the answer is built: if it throws, the client gets a 503 and no token that the
  // server does not know.
  storage->AddUser(uid, Sha256Hex(token));
  ++metrics.signins;
  log.Info("signed in", {{"uid", uid}});
  return JsonResponse(req, http::status::ok, {{"uid", uid}, {"token", token}});
}

Response Server::Impl::RemoteConfig(const Request& req) {
  if (config.remoteConfigFile.empty())
    return ErrorResponse(req, http::status::not_found, "config.none", "no remote configuration");
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(config.remoteConfigFile, ec);
  std::lock_guard lock(configMutex);
  // Loads on first use and again when the file's time changes. If the time cannot be read, the
  // last good text is served.
  if (!ec && (configText.empty() || mtime != configMtime)) {
    std::ifstream in(config.remoteConfigFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without exceptions: a malformed file gives a discarded value, and the old configuration
    // stays.
    auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
      configText = parsed.dump();
      configMtime = mtime;
      log.Info("remote configuration loaded", {{"keys", parsed.size()}});
    } else {
      // configMtime is left as it was, so the next request tries the file again and a repaired one
      // is picked up.
      log.Warning("remote configuration file is not a JSON object; keeping the last good one");
    }
  }
  if (configText.empty()) return ErrorResponse(req, http::status::service_unavailable, "config.none", "unreadable");
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, "application/json");
  res.keep_alive(req.keep_alive());
  res.body() = configText;
  res.prepare_payload();
  return res;
}

// Checks the requested name part by part, then the resolved path, and only then reads the file.
// Escapes such as %2e are not decoded; '%' is simply not an allowed character.
Response Server::Impl::Content(const Request& req, std::string_view rest) {
  namespace fs = std::filesystem;
  if (config.contentDir.empty()) return ErrorResponse(req, http::status::not_found, "content.none", "no content");
  // Only plain names joined by '/': no "..", no hidden files, no escapes through links.
  fs::path relative;
  std::size_t start = 0;
  // The `<=` lets a last empty part be seen. For "cards/a.png" the parts are 0 to 5 and 6 to 11,
  // then start is 12 and the loop ends. "cards/" has 6 characters, so start 6 gives an empty part
  // and is refused, as is an empty path.
  while (start <= rest.size()) {
    const auto end = std::min(rest.find('/', start), rest.size());
    const auto part = rest.substr(start, end - start);
    bool ok = !part.empty() && part.size() <= 128 && part.front() != '.';
    for (char c : part)
      ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.');
    if (!ok) {
      metrics.Refused("content.path");
      return ErrorResponse(req, http::status::bad_request, "content.path", "bad content path");
    }
    relative /= std::string(part);
    start = end + 1;
  }
  std::error_code ec;
  const auto root = fs::canonical(config.contentDir, ec);
  if (ec) return ErrorResponse(req, http::status::not_found, "content.none", "no content");
  // Resolves links, so the comparison below sees where the file really is. A missing file sets
  // `ec` and ends as a 404.
  const auto file = fs::canonical(root / relative, ec);
  // Compares whole path components rather than characters: with the root /srv/data, the file
  // /srv/data2/x differs at the second component, though its text begins the same way.
  const auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (ec || rootEnd != root.end() || !fs::is_regular_file(file)) {
    // Only a file outside the root counts as a refusal; one that is merely missing does not.
    if (!ec && rootEnd != root.end()) metrics.Refused("content.path");
    return ErrorResponse(req, http::status::not_found, "content.path", "no such content");
  }
  const auto size = fs::file_size(file, ec);
  // The file is read into memory whole, so its size is limited to 32 MiB first.
  if (ec || size > 32 * 1024 * 1024) return ErrorResponse(req, http::status::not_found, "content.path", "unavailable");
  std::ifstream in(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto mtime = fs::last_write_time(file, ec);
  std::string hash;
  {
    // Held while hashing too, so that simultaneous requests for a new file compute its hash once.
    std::lock_guard lock(contentMutex);
    auto& cached = hashes[file.string()];
    if (cached.sha256.empty() || cached.size != body.size() || cached.mtime != mtime)
      cached = {body.size(), mtime, Sha256Hex(body)};
    hash = cached.sha256;
  }
  Response res{http::status::ok, req.version()};
  const auto ext = file.extension().string();
  res.set(http::field::content_type, ext == ".json" ? "application/json" : ext == ".png" ? "image/png" : "application/octet-stream");
  res.set(http::field::etag, "\"" + hash + "\"");
  res.set("X-Content-SHA256", hash);
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

// Appends the entries to one of the files in the data directory, one JSON object a line. The batch
// is taken whole or not at all: the lines are built completely before the file is opened.
Response Server::Impl::Intake(const Request& req, const std::string& uid, const char* file) {
  // A JSON object, or an array of them; each becomes one line with the sender and the time.
  auto body = json::parse(req.body(), nullptr, false);
  // A single object is treated as a batch of one, so the rest handles arrays only.
  if (body.is_object()) body = json::array({body});
  if (body.is_discarded() || !body.is_array() || body.empty() || body.size() > 500) {
    metrics.Refused("intake.format");
    return ErrorResponse(req, http::status::bad_request, "intake.format", "a JSON object or an array of 1 to 500");
  }
  std::string lines;
  const auto received = Now().micros;
  for (auto& item : body) {
    if (!item.is_object()) {
      metrics.Refused("intake.format");
      return ErrorResponse(req, http::status::bad_request, "intake.format", "every entry is a JSON object");
    }
    json line = {{"uid", uid}, {"received", received}, {"entry", item}};
    // Compact output escapes line breaks inside strings, so an entry cannot spill onto a second
    // line. Bytes that are not valid UTF-8 are replaced instead of throwing.
    lines += line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  }
  {
    std::lock_guard lock(intakeMutex);
    std::ofstream out(std::filesystem::path(config.dataDir) / file, std::ios::app | std::ios::binary);
    out << lines;
    // Written out before the check, so the test catches a failed open as well as a failed write,
    // and the client is not told that lost lines were accepted.
    out.flush();
    if (!out) return ErrorResponse(req, http::status::service_unavailable, "", "could not store");
  }
  return JsonResponse(req, http::status::ok, {{"accepted", body.size()}});
}

Server::Server(ServerConfig config, std::shared_ptr<IStorage> storage, Log& log)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(storage), log)) {}

// Stopping here as well means a server that goes out of scope joins its threads; after an explicit
// Stop it does nothing.
Server::~Server() { Stop(); }

Metrics& Server::metrics() { return impl_->metrics; }

// Opens the port and starts the network threads. A bad address or a port in use throws before any
// thread exists.
void Server::Start() {
  auto& impl = *impl_;
  // Set before the first connection is accepted, so no client's commit goes unpublished. The sink
  // holds a plain pointer to Impl, which Stop takes back.
  impl.storage->SetChangeSink(
      [self = impl_.get()](const Change& change) { self->hub.Publish(change.path, change.version, change.json); });
  const tcp::endpoint endpoint{net::ip::make_address(impl.config.address), impl.config.port};
  impl.acceptor.open(endpoint.protocol());
  // Lets a restarted server bind its port while connections of the previous run are still in
  // TIME_WAIT.
  impl.acceptor.set_option(net::socket_base::reuse_address(true));
  impl.acceptor.bind(endpoint);
  impl.acceptor.listen(net::socket_base::max_listen_connections);
  // Comes before the threads: run() returns at once when there is nothing to wait for, and the
  // pending accept is that work.
  impl.Accept();
  for (int i = 0; i < impl.config.threads; ++i)
    impl.threads.emplace_back([this] {
      pthread_setname_np(pthread_self(), "net");
      impl_->ioc.run();
    });
  impl.log.Info("listening", {{"address", impl.config.address}, {"port", Port()}, {"storage", impl.storage->Name()}});
}

// Asks the socket rather than the configuration, so a configured port of 0 gives the one the
// system chose. Needs an open acceptor.
std::uint16_t Server::Port() const { return impl_->acceptor.local_endpoint().port(); }

// Notifies the clients, lets pending work finish, then ends the threads. It joins the network and
// pool threads, so it must not be called from one of them.
void Server::Stop() {
  auto& impl = *impl_;
  // Does nothing if the server was never started, and the exchange lets only the first of several
  // callers through.
  if (impl.threads.empty() || impl.stopping.exchange(true)) return;
  net::post(impl.acceptor.get_executor(), [self = impl_.get()] {
    beast::error_code ec;
    self->acceptor.close(ec);
    self->acceptPause.cancel();
  });
  // Strong pointers are gathered under the lock and used after it is released, since Finish needs
  // the same mutex.
  std::vector<std::shared_ptr<WsSession>> open;
  {
    std::lock_guard lock(impl.sessionsMutex);
    for (auto& [raw, weak] : impl.sessions)
      if (auto session = weak.lock()) open.push_back(session);
  }
  for (auto& session : open) session->Shutdown("shutdown");
  // Otherwise these pointers would keep sessions alive that have already finished.
  open.clear();
  // Commits already handed to the database finish before the threads stop.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // Sessions leave the map in Finish. One that is slow to close is not waited for beyond the five
  // seconds.
  while (Clock::now() < deadline) {
    {
      std::lock_guard lock(impl.sessionsMutex);
      if (impl.sessions.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The storage first completes the commits it holds, then the pool runs what is still queued,
  // which may add more commits. Only then is the io_context stopped, as finished work posts its
  // answers there.
  impl.storage->Drain();
  impl.pool.join();
  impl.ioc.stop();
  for (auto& thread : impl.threads) thread.join();
  impl.threads.clear();
  // Nothing can queue a commit any more; the last answers go nowhere, but the storage's
  // writer is done with this server before it forgets it.
  impl.storage->Drain();
  // After this the storage no longer holds a pointer to Impl, so it may outlive the server.
  impl.storage->SetChangeSink(nullptr);
  impl.log.Info("stopped");
}

}  // namespace memoria::server
