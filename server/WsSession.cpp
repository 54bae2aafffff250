/*
 * Runs one websocket connection: it reads requests, gets them answered by the storage, the rules
 * and the listener hub, and sends replies and snapshots through one outbox. OnRead takes a rate
 * token, Dispatch picks the operation, and storage work goes through Queue, which runs one
 * operation at a time and brings its answer back over lane_. The outbox, the listeners and the
 * state flags have no lock, so work on other threads hands its result to `finished` or the lane
 * instead of touching them. Pending handlers hold a shared pointer, which keeps the session alive
 * until the last one ends.
 */
#include "server/WsSession.h"

#include <algorithm>

#include "server/PrivateMatch.h"
#include "server/Rematch.h"
#include "server/Rules.h"

namespace memoria::server {

using protocol::ErrorCode;

// The token bucket starts full, at two seconds' worth of messages, so a client may open with a
// burst.
WsSession::WsSession(Server::Impl* server, beast::tcp_stream&& stream, std::string uid, std::string client)
    : server_(server), ws_(std::move(stream)), lane_(server->LaneOf(ws_.get_executor())), idle_(ws_.get_executor()), uid_(std::move(uid)), client_(std::move(client)),
      tokens_(double(server_->config.messagesPerSecond) * 2), last_(Clock::now()), heard_(last_) {}

void WsSession::Run(Request req) {
  auto& cfg = server_->config;
  // The TCP stream's own deadline must be off, since the websocket stream keeps its time-outs
  // itself and the two would interfere.
  beast::get_lowest_layer(ws_).expires_never();
  // The idle time-out is ours (WatchIdle): Beast's would drop the socket without a word.
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = std::chrono::seconds(10);
  timeout.idle_timeout = websocket::stream_base::none();
  timeout.keep_alive_pings = false;
  ws_.set_option(timeout);
  // Pings, pongs and close frames count as signs of life too, so a client that only answers our
  // pings is not idle. The plain `this` is enough: the callback is stored in ws_, which the
  // session owns.
  ws_.control_callback([this](websocket::frame_type, beast::string_view) { heard_ = Clock::now(); });
  ws_.read_message_max(cfg.maxMessageBytes);
  ws_.auto_fragment(false);
  {
    std::lock_guard lock(server_->sessionsMutex);
    // A weak pointer, so the table does not keep a session alive; Finish takes the entry out
    // again.
    server_->sessions[this] = weak_from_this();
  }
  ws_.async_accept(req, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
}

// From any thread: closes the connection after a notice.
void WsSession::Shutdown(std::string reason) {
  // Posted because CloseWith changes the outbox and the flags, which belong to the connection's
  // executor.
  net::post(ws_.get_executor(), [self = shared_from_this(), reason = std::move(reason)] { self->CloseWith(reason); });
}

WsSession::~WsSession() {
  // metrics.connections went up in OnAccept only, so a session whose handshake failed must not
  // lower it.
  if (accepted_) --server_->metrics.connections;
  --server_->openConnections;
}

void WsSession::OnAccept(beast::error_code ec) {
  if (ec) return Finish();
  accepted_ = true;
  ++server_->metrics.connections;
  heard_ = Clock::now();
  WatchIdle();
  Read();
}

// Half the idle time without a word from the client: a ping. The whole idle time: a notice
// and a close frame saying why. A client that does not let even those go out within the
// close's own time-out loses the socket.
void WsSession::WatchIdle() {
  // With idleSeconds at 60 and silence from second 0, the timer fires at 30 and sends a ping, then
  // at 60 and closes. A pong at 31 moves heard_, so the wake-up at 60 finds 29 seconds of silence
  // and sets the next one for 61.
  const auto idle = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(server_->config.idleSeconds));
  const auto now = Clock::now();
  Clock::time_point next;
  if (closing_) {
    // Set on the first call after closing began and kept from then on, so further calls do not
    // extend the ten seconds.
    if (closeDeadline_ == Clock::time_point{}) closeDeadline_ = now + std::chrono::seconds(10);
    if (now >= closeDeadline_) {
      beast::error_code ec;
      beast::get_lowest_layer(ws_).socket().close(ec);
      return;
    }
    next = closeDeadline_;
  } else if (now - heard_ >= idle) {
    server_->metrics.Refused("connection.idle");
    return CloseWith("idle", websocket::close_code::policy_error);
  } else if (now - heard_ >= idle / 2) {
    // One ping at a time: the stream allows no second async_ping while one is outstanding.
    if (!pinging_) {
      pinging_ = true;
      ws_.async_ping({}, [self = shared_from_this()](beast::error_code) { self->pinging_ = false; });
    }
    next = heard_ + idle;
  } else {
    next = heard_ + idle / 2;
  }
  // Moving the expiry cancels a wait still pending; its handler gets an error and does nothing. So
  // CloseWith can call WatchIdle while the timer runs without leaving two chains of waits.
  idle_.expires_at(next);
  idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec && !self->finished_) self->WatchIdle();
  });
}

void WsSession::Read() {
  ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
}

void WsSession::OnRead(beast::error_code ec, std::size_t) {
  if (ec == websocket::error::message_too_big) {
    server_->metrics.Refused("message.size");
    server_->log.Warning("message too large", {{"uid", uid_}});
    return CloseWith("message.size", websocket::close_code::too_big);
  }
  if (ec) return Finish();
  heard_ = Clock::now();
  ++server_->metrics.messages;
  std::string text = beast::buffers_to_string(buffer_.data());
  // The text was copied out above, so the buffer can be emptied for the next read while the
  // request is still being worked on.
  buffer_.consume(buffer_.size());
  if (!ws_.got_text()) {
    Refuse(0, ErrorCode::BadRequest, "message.format", "messages are JSON text");
  } else if (!TakeToken()) {
    std::int64_t id = 0;
    // Decoded for its id alone, so the client can tell which request was refused; the id stays 0
    // if none is found.
    protocol::DecodeRequest(text, &id);
    Refuse(id, ErrorCode::RateLimited, "message.rate", "too many messages");
  } else {
    Dispatch(text);
  }
  // The next read starts once Dispatch returns, not once the request is answered, so further
  // requests can line up in storageOps_ meanwhile.
  if (!closing_) Read();
}

bool WsSession::TakeToken() {
  const auto now = Clock::now();
  const double rate = server_->config.messagesPerSecond;
  // Refills by the time passed, up to twice the rate. At 10 messages a second the bucket holds 20;
  // with 0.4 tokens left, 0.05 seconds later there are 0.9 and the message is refused, while 0.1
  // seconds later there are 1.4 and it passes, leaving 0.4. A refused message costs nothing.
  tokens_ = std::min(rate * 2, tokens_ + rate * std::chrono::duration<double>(now - last_).count());
  last_ = now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

// Goes straight to the outbox rather than through Queue, so a refusal can overtake the answers of
// earlier requests; the id tells them apart.
void WsSession::Refuse(std::int64_t id, ErrorCode code, const std::string& rule, const std::string& message) {
  server_->metrics.Refused(rule);
  protocol::Reply reply;
  reply.id = id;
  reply.error = protocol::Error{code, rule, message};
  Send(protocol::EncodeServerMessage(reply));
}

void WsSession::Reply(protocol::Reply reply) {
  // Counts refusals that name a rule, and Denied even without one. A version conflict or a storage
  // failure has an empty rule and is left out here; OnCommit counts conflicts on their own.
  if (reply.error && (reply.error->code == ErrorCode::Denied || !reply.error->rule.empty()))
    server_->metrics.Refused(reply.error->rule);
  Send(protocol::EncodeServerMessage(reply));
}

// Starts the operation at once when none is running, else leaves it for NextOp. This keeps the
// storage answers of one connection in request order.
void WsSession::Queue(StorageOp op) {
  storageOps_.push_back(std::move(op));
  if (!storageBusy_) NextOp();
}

void WsSession::NextOp() {
  if (storageOps_.empty()) {
    storageBusy_ = false;
    return;
  }
  // The operation must call `finished` exactly once: that call alone starts the next one, and
  // until then answerDue_ holds back the writes that go through Flush.
  storageBusy_ = true;
  answerDue_ = true;
  auto op = std::move(storageOps_.front());
  storageOps_.pop_front();
  op([self = shared_from_this()](std::function<void()> then) {
    // `finished` may be called on a storage thread, so everything that touches the session is
    // pushed to its lane.
    self->lane_.Push([self, then = std::move(then)] {
      self->answerDue_ = false;
      then();
      // The answer is the last of what waited for it.
      if (!self->writing_ && !self->finished_ && !self->outbox_.empty()) self->Write();
      // Comes after the write on purpose: a next operation sets answerDue_ again, which would hold
      // this reply back until that operation is answered too.
      self->NextOp();
    });
  });
}

// Runs `work` on a storage thread and hands its reply back to this connection.
template <typename Work>
void WsSession::OnStorage(std::int64_t id, Work work) {
  // The work runs on the pool because storage calls block. An exception becomes an Unavailable
  // reply whose text does not carry the error's details; those go to the log.
  Queue([self = shared_from_this(), id, work = std::move(work)](Finished finished) mutable {
    net::post(self->server_->pool, [self, id, work = std::move(work), finished = std::move(finished)]() mutable {
      protocol::Reply reply;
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
void WsSession::OnCommit(std::int64_t id, CommitRequest commit) {
  Queue([self = shared_from_this(), id, commit = std::move(commit)](Finished finished) mutable {
    auto server = self->server_;
    // Packed as one function so that it can run either here or on the pool, as decided at the end.
    auto run = [self, server, id, commit = std::move(commit), finished = std::move(finished)]() mutable {
      CommitCheck check{rules::CheckReads, [server](const CommitRequest& r, const DocMap& before, DocMap& after) {
                          // The rules take their time from the first planned document, so they
                          // judge by what is about to be stored; a commit without writes has none
                          // and uses the clock.
                          const auto now = after.empty() ? Now() : after.begin()->second.doc.updated;
                          return rules::CheckCommit(server->ruleSettings, r, before, after, now);
                        }};
      // The callback may run on the storage's writer thread, so it fills a reply of its own and
      // leaves the session to `finished`.
      server->storage->CommitAsync(
          std::move(commit), std::move(check),
          [self, server, id, finished = std::move(finished)](CommitOutcome outcome, std::exception_ptr error) {
            protocol::Reply reply;
            reply.id = id;
            if (error) {
              try {
                std::rethrow_exception(error);
              } catch (const std::exception& e) {
                server->log.Error("storage failed", {{"error", e.what()}});
              } catch (...) {
                server->log.Error("storage failed");
              }
              reply.error = protocol::Error{ErrorCode::Unavailable, "", "storage unavailable"};
            } else if (outcome.refusal) {
              // Counted here because PlanCommit gives a conflict no rule, and Reply skips such
              // errors.
              if (outcome.refusal->code == ErrorCode::Conflict) ++server->metrics.conflicts;
              reply.error = protocol::Error{outcome.refusal->code, outcome.refusal->rule, outcome.refusal->message};
            } else {
              ++server->metrics.commits;
            }
            finished([self, reply = std::move(reply)]() mutable { self->Reply(std::move(reply)); });
          });
    };
    // A storage that queues returns from CommitAsync at once. The default CommitAsync runs the
    // whole commit on its caller, which would stall this connection's thread.
    if (server->storage->QueuesCommits())
      run();
    else
      net::post(server->pool, std::move(run));
  });
}

void WsSession::Dispatch(const std::string& text) {
  std::int64_t id = 0;
  auto decoded = protocol::DecodeRequest(text, &id);
  if (auto* error = std::get_if<protocol::Error>(&decoded)) return Refuse(id, error->code, error->rule, error->message);
  auto& request = std::get<protocol::Request>(decoded);
  auto server = server_;
  // Copied because the functions below run later on a pool thread.
  const std::string uid = uid_;
  switch (request.op) {
    case protocol::Op::Get:
      return OnStorage(id, [server, uid, path = request.path] {
        protocol::Reply reply;
        // Loaded before the check, as CheckGet needs the document to decide; a refused one is not
        // put in the reply.
        auto doc = server->storage->Get(path).doc;
        if (auto refusal = rules::CheckGet(uid, doc))
          reply.error = protocol::Error{refusal->code, refusal->rule, refusal->message};
        else
          reply.doc = std::move(doc);
        return reply;
      });
    case protocol::Op::Query: {
      // Judged from the request alone, so a refused query costs no storage thread.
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
      // An unknown number is no error: the reply is the same, so a repeated Unlisten does no harm.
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
      CommitRequest commit{uid_, request.reads, request.writes};
      // Set, Update and Delete become a commit with a single write, so they take the same path and
      // the same checks, including any read versions the request names.
      if (request.op != protocol::Op::Commit) {
        const auto kind = request.op == protocol::Op::Set      ? protocol::WriteKind::Set
                          : request.op == protocol::Op::Update ? protocol::WriteKind::Update
                                                               : protocol::WriteKind::Delete;
        commit.writes = {protocol::Write{kind, request.path, request.fields}};
      }
      return OnCommit(id, std::move(commit));
    }
    case protocol::Op::PrivateCreate:
    case protocol::Op::PrivateJoin:
    case protocol::Op::PrivateCancel:
      return OnStorage(id, [server, uid, client = client_, request] {
        const auto& c = server->config;
        // Turns seconds into microseconds, 600 into 600'000'000. Widened first, since a 32-bit
        // product would overflow from 2148 seconds on.
        const privatematch::Settings settings{std::int64_t(c.privateMatchSeconds) * 1'000'000, c.privateTriesPerAddress,
                                              c.privateTriesPerCode};
        protocol::Reply reply;
        // The Refusal is only a starting value; each branch below replaces it. A successful Cancel
        // puts in an empty document so that no refusal is found, and its reply then carries
        // neither document nor error.
        std::variant<protocol::Document, Refusal> outcome = Refusal{};
        if (request.op == protocol::Op::PrivateCreate)
          outcome = privatematch::Create(*server->storage, settings, uid, client, request.fields);
        else if (request.op == protocol::Op::PrivateJoin)
          outcome = privatematch::Join(*server->storage, settings, uid, client, request.path, request.fields);
        else if (auto refusal = privatematch::Cancel(*server->storage, uid, request.path))
          outcome = *refusal;
        else
          outcome = protocol::Document{request.path, false, 0, {}, {}};
        if (auto* refusal = std::get_if<Refusal>(&outcome))
          reply.error = protocol::Error{refusal->code, refusal->rule, refusal->message};
        else if (request.op != protocol::Op::PrivateCancel)
          reply.doc = std::get<protocol::Document>(std::move(outcome));
        return reply;
      });
    case protocol::Op::Rematch:
      return OnStorage(id, [server, uid, request] {
        protocol::Reply reply;
        auto outcome = rematch::Answer(*server->storage, server->ruleSettings, uid, request.path, request.fields);
        if (auto* refusal = std::get_if<Refusal>(&outcome))
          reply.error = protocol::Error{refusal->code, refusal->rule, refusal->message};
        else
          reply.doc = std::get<protocol::Document>(std::move(outcome));
        return reply;
      });
  }
}

void WsSession::Listen(const protocol::Request& request) {
  if (listeners_.count(request.listen))
    return Refuse(request.id, ErrorCode::BadRequest, "message.format", "listener number in use");
  if (int(listeners_.size()) >= server_->config.listenersPerConnection)
    return Refuse(request.id, ErrorCode::LimitReached, "listeners.limit", "too many listeners on this connection");
  // Registered before the first read, so no change falls in between (see ListenerHub).
  std::weak_ptr<WsSession> weak = weak_from_this();
  // Used in the callback before the session is known to be alive, so the lane has to outlive the
  // listener.
  auto* lane = &lane_;
  const auto listen = request.listen;
  // The callback holds the session weakly, so a registered listener does not keep a closed
  // connection in memory; a snapshot that arrives after its end is dropped on the lane.
  auto listener = server_->hub.Add(request.path, [weak, lane, listen](const ListenerHub::Text& doc, Clock::time_point at) {
    lane->Push([weak, doc, listen, at]() mutable {
      if (auto self = weak.lock()) self->SendSnapshot(listen, std::move(doc), at);
    });
  });
  // Entered before the document is read, so a listener still waiting for its first read already
  // takes its number and counts towards the limit.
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
      // A refused or failed listen is undone here, on the lane, because listeners_ has no lock.
      // The entry may be gone by now, through an Unlisten or a Detach that ran during the read.
      finished([self, reply = std::move(reply), listen = request.listen]() mutable {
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

// Without a commit time, so Write leaves such a message out of the relay measurement.
void WsSession::Send(std::string text) { Enqueue(Outgoing{std::move(text), nullptr, {}, {}}); }

// The bytes of protocol::EncodeSnapshot(listen, *doc), written around the shared document.
void WsSession::SendSnapshot(std::int64_t listen, ListenerHub::Text doc, Clock::time_point committedAt) {
  auto frame = protocol::SnapshotAround(listen);
  Enqueue(Outgoing{std::move(frame.head), std::move(doc), std::move(frame.tail), committedAt});
}

void WsSession::Enqueue(Outgoing message) {
  // Nothing is added once closing has begun, so the notice from CloseWith stays the last message.
  if (closing_) return;
  // The total includes messages being written; OnWrite subtracts them when their write is done.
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
// connection awaits its answer, the write waits for it: a writer's own snapshot comes just
// before its reply, and the two leave in one frame. Within a drain of the lane's inbox, the
// write waits for the end of the drain.
void WsSession::Flush() {
  if (writing_ || answerDue_ || outbox_.empty()) return;
  if (lane_.draining) {
    // flushQueued_ puts the session on the list once per drain, however many messages arrive;
    // FlushQueued clears it.
    if (!std::exchange(flushQueued_, true)) lane_.toFlush.push_back(shared_from_this());
    return;
  }
  Write();
}

void WsSession::FlushQueued() {
  flushQueued_ = false;
  if (!finished_) Flush();
}

// Everything waiting, up to a bound, as one frame: the messages one after the other, a
// separator between two (protocol::SplitFrame).
void WsSession::Write() {
  constexpr std::size_t kFrameBytes = 256 * 1024;
  // Static because the buffers only point at it and the write goes on after this method returns.
  static const char separator = protocol::kMessageSeparator;
  const auto now = Clock::now();
  pieces_.clear();
  std::size_t bytes = 0, count = 0;
  for (const auto& next : outbox_) {
    // The first message is taken whatever its size, or one above the bound would block the outbox
    // for good. With 200, 50 and 20 KiB waiting, the first two share a frame and the third would
    // pass 256 KiB, so it waits for the next.
    if (count > 0 && bytes + next.size() > kFrameBytes) break;
    if (next.committedAt != Clock::time_point{})
      server_->metrics.ObserveRelay(std::chrono::duration<double>(now - next.committedAt).count());
    if (count > 0) pieces_.push_back(net::buffer(&separator, 1));
    pieces_.push_back(net::buffer(next.text));
    if (next.shared) pieces_.push_back(net::buffer(*next.shared));
    if (!next.tail.empty()) pieces_.push_back(net::buffer(next.tail));
    bytes += next.size() + 1;
    ++count;
  }
  // The pieces point into these outbox entries, so they must stay in place until OnWrite. Messages
  // queued meanwhile go behind them and are not part of this count.
  inFlight_ = count;
  writing_ = true;
  server_->metrics.Sent(count);
  ws_.text(true);
  ws_.async_write(pieces_, beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
}

void WsSession::OnWrite(beast::error_code ec, std::size_t) {
  writing_ = false;
  if (ec) return Finish();
  for (; inFlight_ > 0; --inFlight_) {
    outboxBytes_ -= outbox_.front().size();
    outbox_.pop_front();
  }
  // What queued meanwhile goes at once: it has waited a write already.
  if (!outbox_.empty()) return Write();
  // Reached with an empty outbox only, so the notice has been sent before the close frame starts.
  if (closeAfterSend_) DoClose();
}

void WsSession::CloseWith(const std::string& reason, websocket::close_code code) {
  // The first reason wins, and a later call changes nothing. Before the handshake is done no
  // message can be sent, so the call is ignored.
  if (closing_ || !accepted_) return;
  closeCode_ = code;
  closeReason_ = reason;
  Detach();
  // The notice goes out after what is already queued; then the close.
  Outgoing notice{protocol::EncodeServerMessage(protocol::Notice{reason}), nullptr, {}, {}};
  // Added by hand: after an overload, Enqueue would find the outbox still above its limit and call
  // CloseWith again.
  outboxBytes_ += notice.size();
  outbox_.push_back(std::move(notice));
  closing_ = true;
  closeAfterSend_ = true;
  // Calls Write rather than Flush, so that a storage answer still due does not hold the notice
  // back. If a write is under way, OnWrite carries on with the rest.
  if (!writing_) Write();
  WatchIdle();  // from now on, the close's own time-out
}

void WsSession::DoClose() {
  // A close frame holds 125 bytes, two of them the code, so a reason must fit in 123.
  websocket::close_reason why(closeCode_);
  why.reason = closeReason_;
  ws_.async_close(why, [self = shared_from_this()](beast::error_code) { self->Finish(); });
}

void WsSession::Detach() {
  // Removed from the hub first, since each entry holds the path and listener that the hub needs to
  // find it.
  for (auto& [listen, entry] : listeners_) server_->hub.Remove(entry.first, entry.second);
  listeners_.clear();
}

// Can run more than once, for instance when a read and a write both fail; repeating any step has
// no further effect. finished_ keeps the idle timer from being set again and late answers from
// starting a write. The object itself goes when the last handler drops its pointer.
void WsSession::Finish() {
  Detach();
  closing_ = true;
  finished_ = true;
  idle_.cancel();
  std::lock_guard lock(server_->sessionsMutex);
  server_->sessions.erase(this);
}

}  // namespace memoria::server
