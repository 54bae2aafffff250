/*
 * Speaks the document protocol with the server over one WebSocket, with a single io thread owning
 * the socket, the outbox and the tables of waiting requests and listeners. Calls from other
 * threads are posted to that thread; a request is kept in a table under its id until its reply, a
 * lost link or a time-out settles it, and its callback then runs on the io thread. Connecting runs
 * from sign-in (when there is an identity and no token) through resolve, connect and handshake,
 * and a failure at any of these steps leads to a delayed retry. Transactions run on a second
 * thread because their reads block until the io thread brings the answer, so shutdown ends that
 * thread before the io thread.
 */
#include "platform/remote/RemoteDocumentStore.h"

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/remote/RemoteServices.h"
#include "protocol/Messages.h"

namespace memoria {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The two time types are mapped by hand because each side has its own; the other alternatives
// convert as they are. A type added to DocValue must either convert implicitly to protocol::Value
// or get a branch here and in FromProtocol.
protocol::Value ToProtocol(const DocValue& value) {
  return std::visit(
      [](const auto& v) -> protocol::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, DocTimestamp>)
          return protocol::Timestamp{v.micros};
        else if constexpr (std::is_same_v<T, DocServerTimestamp>)
          return protocol::ServerTimestamp{};
        else
          return v;
      },
      value);
}

DocValue FromProtocol(const protocol::Value& value) {
  return std::visit(
      [](const auto& v) -> DocValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, protocol::Timestamp>)
          return DocTimestamp{v.micros};
        else if constexpr (std::is_same_v<T, protocol::ServerTimestamp>)
          return DocServerTimestamp{};
        else
          return v;
      },
      value);
}

protocol::Fields ToProtocol(const DocFields& fields) {
  protocol::Fields out;
  for (const auto& [name, value] : fields) out.emplace(name, ToProtocol(value));
  return out;
}

DocSnapshot FromProtocol(const protocol::Document& doc) {
  DocSnapshot snapshot{doc.path, doc.exists, doc.version, {}};
  for (const auto& [name, value] : doc.fields) snapshot.fields.emplace(name, FromProtocol(value));
  return snapshot;
}

// A reply without an error becomes the default DocResult, which counts as success. With a rule the
// message is prefixed by it: rule "owner" and message "not yours" give "owner: not yours". Codes
// not listed end up as Unavailable. Conflict must keep its own status, since RunTransaction
// retries on that one alone.
DocResult ResultOf(const protocol::Reply& reply) {
  if (!reply.error) return {};
  const auto& e = *reply.error;
  const std::string message = e.rule.empty() ? e.message : e.rule + ": " + e.message;
  switch (e.code) {
    case protocol::ErrorCode::NotFound:
      return {DocStatus::NotFound, message};
    case protocol::ErrorCode::Conflict:
      return {DocStatus::Conflict, message};
    case protocol::ErrorCode::Denied:
    case protocol::ErrorCode::Unauthenticated:
      return {DocStatus::Denied, message};
    case protocol::ErrorCode::BadRequest:
    case protocol::ErrorCode::TooLarge:
      return {DocStatus::Invalid, message};
    default:
      return {DocStatus::Unavailable, message};
  }
}

// Builds a failure in the shape of a server reply, so requests that end locally (closed, timed
// out, link lost) go through the same callback and ResultOf as answered ones.
protocol::Reply Unavailable(const std::string& why) {
  protocol::Reply reply;
  reply.error = protocol::Error{protocol::ErrorCode::Unavailable, "", why};
  return reply;
}

}  // namespace

bool ParseServerUrl(const std::string& url, std::string& host, std::string& port) {
  std::string rest = url;
  for (const char* scheme : {"http://", "ws://"})
    if (rest.rfind(scheme, 0) == 0) rest = rest.substr(std::string(scheme).size());
  if (rest.find("://") != std::string::npos) return false;  // https and wss go through a local proxy
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The last colon separates the port, and without one the whole rest is the host. "localhost:"
  // yields an empty port and is refused below, as is anything with a path after the host.
  const auto colon = rest.rfind(':');
  host = colon == std::string::npos ? rest : rest.substr(0, colon);
  port = colon == std::string::npos ? "80" : rest.substr(colon + 1);
  if (host.empty() || port.empty() || rest.find('/') != std::string::npos) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return true;
}

// Held by shared_ptr because each asynchronous handler keeps a reference of its own, so the state
// outlives operations that complete late. Except for the atomics and the transaction queue, the
// mutable state is touched on the io thread only and has no lock.
struct RemoteDocumentStore::Impl : std::enable_shared_from_this<RemoteDocumentStore::Impl> {
  using ReplyFn = std::function<void(const protocol::Reply&)>;
  // One request without an answer yet. `since` starts when the request reaches the io thread and
  // is set again when it goes out after a wait, so a request that waited 9 s for the link still
  // gets the full time-out for its answer.
  struct Pending {
    protocol::Request request;
    ReplyFn done;
    Clock::time_point since;
    bool sent = false;
  };
  // What is needed to attach the listener again on a new connection. `lastVersion` starts at -1 so
  // that a first snapshot of version 0 is still delivered.
  struct ListenerState {
    std::string path;
    std::shared_ptr<std::function<void(const DocSnapshot&)>> callback;
    std::int64_t lastVersion = -1;
  };

  // The sign-in worker exists only with an identity; SignIn relies on that, and Connect calls it
  // only when an identity is set.
  explicit Impl(Options o) : options(std::move(o)), resolver(ioc), timer(ioc), sweep(ioc), work(ioc.get_executor()) {
    if (options.identity) signIn = std::make_unique<Worker>();
  }

  Options options;
  net::io_context ioc;
  tcp::resolver resolver;
  net::steady_timer timer, sweep;
  // Keeps ioc.run() from returning while nothing is outstanding; Stop resets it to let the io
  // thread finish.
  net::executor_work_guard<net::io_context::executor_type> work;
  std::thread thread;

  // Owned by the io thread.
  std::shared_ptr<websocket::stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  // Encoded messages in sending order. The front one is being written and must stay in place until
  // its write completes, because the write refers to its bytes.
  std::deque<std::string> outbox;
  bool open = false, stopping = false;
  bool used = false;        // the first request or listener opens the connection
  std::string lastFailure;  // why the last connection attempt failed, for requests that wait in vain
  std::int64_t nextId = 1;
  // Atomic, unlike nextId, because Listen draws the number on the caller's thread.
  std::atomic<std::int64_t> nextListen{1};
  std::map<std::int64_t, Pending> pending;
  std::map<std::int64_t, ListenerState> listeners;
  // A copy of `open` for readers on other threads; the two are changed together.
  std::atomic<bool> connected{false};
  // When the link went down (steady clock, nanoseconds); 0 while it is up or not yet used.
  std::atomic<std::int64_t> downSince{0};
  static std::int64_t Now() { return Clock::now().time_since_epoch().count(); }
  // Records only the first moment of an outage: the exchange succeeds only from 0, so later
  // attempts don't move it. A link lost at 10 s and retried at 10.25 s keeps 10 s, and with a
  // grace of 2 s LinkUp turns false at 12 s. Only a completed handshake sets it back to 0.
  void MarkDown() {
    std::int64_t up = 0;
    downSince.compare_exchange_strong(up, Now());
  }

  // Transactions: their bodies block on reads, so they run on a thread of their own.
  std::mutex txnMutex;
  std::condition_variable txnCv;
  std::deque<std::function<void()>> txnQueue;
  bool txnStop = false;
  std::thread txnThread;

  // Sign-ins block on HTTP, so they run off the io thread.
  std::unique_ptr<Worker> signIn;

  // Separate from the constructor because shared_from_this needs a shared_ptr that already owns
  // the object. The io thread holds a reference of its own; the transaction thread uses the plain
  // pointer, which is valid because Stop joins it first.
  void Start() {
    thread = std::thread([self = shared_from_this()] { self->ioc.run(); });
    txnThread = std::thread([this] { RunTransactions(); });
    net::post(ioc, [self = shared_from_this()] { self->Sweep(); });
  }

  // On the io thread, before each request or listener.
  void Use() {
    if (used || stopping) return;
    used = true;
    Connect();
  }

  // A private match's cancel already sent gets a short moment to be answered before the
  // socket closes; nothing waits for one that could not be sent.
  void FlushCancels() {
    // The promise is shared because its handler may run after this wait has given up. With the
    // default grace of 500 ms the caller is held for at most about 1 s, even if the io thread is
    // busy.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    const auto until = Clock::now() + options.cancelGrace;
    net::post(ioc, [self = shared_from_this(), done, until] { self->AwaitCancels(done, until); });
    future.wait_for(options.cancelGrace + std::chrono::milliseconds(500));
  }

  // Looks again every 20 ms until no sent cancel is pending, the link is down or the deadline has
  // passed. The timer is captured by its own handler, which keeps it alive until it fires.
  void AwaitCancels(const std::shared_ptr<std::promise<void>>& done, Clock::time_point until) {
    bool waiting = false;
    for (const auto& [id, p] : pending) waiting |= p.sent && p.request.op == protocol::Op::PrivateCancel;
    if (!open || !waiting || stopping || Clock::now() >= until) return done->set_value();
    auto again = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(20));
    again->async_wait([self = shared_from_this(), done, until, again](beast::error_code) { self->AwaitCancels(done, until); });
  }

  // The order matters. A running transaction may be blocked on a reply that only the io thread can
  // deliver, so its thread is joined while the io thread still works. Only then are the remaining
  // requests failed and the io thread allowed to end. It must not be called on either of these
  // threads, since it joins both.
  void Stop() {
    FlushCancels();
    {
      std::lock_guard lock(txnMutex);
      txnStop = true;
    }
    txnCv.notify_all();
    txnThread.join();
    // `stopping` is set first, so handlers woken by the cancellations neither reconnect nor sweep
    // again, and requests posted later are answered with "closed". The loop over `pending` stays
    // valid when a callback sends something new, because Send only posts.
    net::post(ioc, [self = shared_from_this()] {
      self->stopping = true;
      self->timer.cancel();
      self->sweep.cancel();
      self->resolver.cancel();
      for (auto& [id, p] : self->pending) p.done(Unavailable("closed"));
      self->pending.clear();
      self->listeners.clear();
      if (self->ws) {
        beast::error_code ec;
        beast::get_lowest_layer(*self->ws).socket().close(ec);
      }
      self->work.reset();
    });
    thread.join();
    // Nothing asks for a sign-in any more; one under way ends (bounded by its HTTP time-out).
    signIn.reset();
  }

  // Runs one transaction at a time in the order queued. A stop is looked at before the queue, so a
  // running task is completed but queued ones are not started. The lock is released during the
  // task so that other threads, and the task itself, can queue more.
  void RunTransactions() {
    std::unique_lock lock(txnMutex);
    for (;;) {
      txnCv.wait(lock, [&] { return txnStop || !txnQueue.empty(); });
      if (txnStop) return;
      auto task = std::move(txnQueue.front());
      txnQueue.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  void Connect() {
    if (stopping) return;
    MarkDown();
    // Without a token the attempt ends here, and SignIn calls Connect again once it has one.
    if (options.identity && options.identity->Token().empty()) return SignIn();
    resolver.async_resolve(options.host, options.port,
                           [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                             if (ec) {
                               self->lastFailure = "no connection: " + ec.message();
                               return self->Retry();
                             }
                             // A new stream for each attempt, as a closed one can't be used again.
                             // Replacing the pointer also lets Read and Write recognise
                             // completions that belong to an earlier connection.
                             self->ws = std::make_shared<websocket::stream<beast::tcp_stream>>(self->ioc);
                             auto& tcpStream = beast::get_lowest_layer(*self->ws);
                             // This deadline stays in force through the WebSocket handshake and is
                             // lifted only when that succeeds, so a server that accepts the
                             // connection but never answers can't hold up the attempt for good.
                             tcpStream.expires_after(std::chrono::seconds(10));
                             tcpStream.async_connect(results, [self](beast::error_code ec2, tcp::endpoint) {
                               if (ec2) {
                                 self->lastFailure = "no connection: " + ec2.message();
                                 return self->Retry();
                               }
                               self->Handshake();
                             });
                           });
  }

  // The answer comes back through the io thread, holding the store only weakly: a store being
  // stopped drops it unrun.
  void SignIn() {
    signIn->Post([weak = weak_from_this(), identity = options.identity] {
      std::string error;
      const bool ok = identity->Ensure(error);
      auto self = weak.lock();
      if (!self) return;
      // `lastFailure` and the connection belong to the io thread, so the outcome is posted there.
      // Success connects at once; a failure waits for the reconnect delay, and its text reaches
      // requests that time out meanwhile.
      net::post(self->ioc, [weak, ok, error] {
        auto me = weak.lock();
        if (!me || me->stopping) return;
        if (ok) return me->Connect();
        me->lastFailure = "sign-in failed: " + error;
        me->Retry();
      });
    });
  }

  void Handshake() {
    // Kept as a copy so that Forget names exactly the token that was refused, even if the identity
    // has obtained another since.
    const std::string token = options.identity ? options.identity->Token() : options.token;
    ws->set_option(websocket::stream_base::decorator([token](websocket::request_type& req) {
      req.set(beast::http::field::authorization, "Bearer " + token);
    }));
    auto response = std::make_shared<websocket::response_type>();
    ws->async_handshake(*response, options.host, "/v1/db", [self = shared_from_this(), response, token](beast::error_code ec) {
      if (ec) {
        if (response->result() == beast::http::status::unauthorized) {
          // An unknown token (the server lost its users): a new sign-in before the next attempt.
          self->lastFailure = "token refused";
          if (self->options.identity) self->options.identity->Forget(token);
        } else {
          self->lastFailure = "no connection: " + ec.message();
        }
        return self->Retry();
      }
      self->lastFailure.clear();
      beast::get_lowest_layer(*self->ws).expires_never();
      auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
      timeouts.idle_timeout = self->options.keepAlive;
      timeouts.keep_alive_pings = true;
      self->ws->set_option(timeouts);
      self->open = true;
      self->connected = true;
      self->downSince = 0;
      // Re-attach every listener, then send what waited.
      for (auto& [listen, state] : self->listeners) {
        // These requests get ids but no entry in `pending`, so OnMessage drops their replies; only
        // the snapshots matter.
        protocol::Request r;
        r.id = self->nextId++;
        r.op = protocol::Op::Listen;
        r.listen = listen;
        r.path = state.path;
        self->Queue(protocol::EncodeRequest(r));
      }
      // The map is ordered by id and ids are given out in order of arrival, so the waiting
      // requests go out in the order they were made.
      for (auto& [id, p] : self->pending)
        if (!p.sent) {
          p.sent = true;
          p.since = Clock::now();  // its answer is waited for from now on
          self->Queue(protocol::EncodeRequest(p.request));
        }
      self->Read();
    });
  }

  void Retry() {
    if (stopping) return;
    // Setting the expiry cancels a wait still outstanding on the timer, whose handler then sees an
    // error and does nothing, so two retries can't lead to two connections.
    timer.expires_after(options.reconnectDelay);
    timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Connect();
    });
  }

  // Requests that waited too long for a connection fail. A request sent and not answered in
  // that time means the link went silent while it looks open (a black hole, a peer that stopped
  // reading): the connection is treated as lost, so the request fails instead of waiting forever
  // and a new connection is made.
  void Sweep() {
    // The check runs five times a second, so a time-out is noticed up to about 200 ms late.
    sweep.expires_after(std::chrono::milliseconds(200));
    sweep.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->stopping) return;
      const auto now = Clock::now();
      for (const auto& [id, p] : self->pending)
        if (p.sent && now - p.since > self->options.requestTimeout && self->ws) {
          // Lost erases entries from `pending`, which would break this loop's iterator, hence the
          // break right after it. One overdue request is enough, because Lost fails every other
          // sent one too.
          beast::get_lowest_layer(*self->ws).close();
          self->Lost();
          break;
        }
      for (auto it = self->pending.begin(); it != self->pending.end();) {
        if (!it->second.sent && now - it->second.since > self->options.requestTimeout) {
          auto done = std::move(it->second.done);
          it = self->pending.erase(it);
          done(Unavailable(self->lastFailure.empty() ? "no connection" : self->lastFailure));
        } else {
          ++it;
        }
      }
      self->Sweep();
    });
  }

  void Read() {
    ws->async_read(buffer, [self = shared_from_this(), stream = ws](beast::error_code ec, std::size_t) {
      // A completion from a stream already replaced or dropped must not touch the state of the
      // current one.
      if (stream != self->ws) return;
      if (ec) return self->Lost();
      auto text = beast::buffers_to_string(self->buffer.data());
      // Reads append to the buffer, so without this the next frame would arrive behind the text
      // already handled.
      self->buffer.consume(self->buffer.size());
      // A frame may hold several messages, in the order they were sent.
      for (const auto message : protocol::SplitFrame(text)) self->OnMessage(message);
      if (self->open) self->Read();
    });
  }

  // The link is marked down and its stream dropped before any callback runs, so a callback sees a
  // consistent state and late completions of that stream are ignored.
  void Lost() {
    if (!open && !ws) return;
    open = false;
    connected = false;
    MarkDown();
    // Nothing is lost silently here: requests in the outbox are marked as sent and fail below, and
    // listen messages are made anew from `listeners` after the next handshake.
    outbox.clear();
    ws.reset();
    buffer.consume(buffer.size());
    // Requests already sent have an unknown fate: they fail; the rest wait for the next connection.
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->second.sent) {
        auto done = std::move(it->second.done);
        it = pending.erase(it);
        done(Unavailable("connection lost"));
      } else {
        ++it;
      }
    }
    Retry();
  }

  void OnMessage(std::string_view text) {
    auto message = protocol::DecodeServerMessage(text);
    if (!message) return;
    if (auto* snapshot = std::get_if<protocol::Snapshot>(&*message)) {
      auto it = listeners.find(snapshot->listen);
      if (it == listeners.end()) return;
      // After a reconnection the first state repeats the last one seen unless it changed.
      if (snapshot->doc.version == it->second.lastVersion) return;
      it->second.lastVersion = snapshot->doc.version;
      // A copy of the pointer, because the callback may remove its own listener, which erases this
      // entry while the function is still running.
      auto callback = it->second.callback;
      (*callback)(FromProtocol(snapshot->doc));
    } else if (auto* reply = std::get_if<protocol::Reply>(&*message)) {
      auto it = pending.find(reply->id);
      if (it == pending.end()) return;
      // Moved out and erased before the call, so a request is answered once; a second reply with
      // the same id finds nothing.
      auto done = std::move(it->second.done);
      pending.erase(it);
      done(*reply);
    } else {
      // A notice: the server is closing this connection; the next one will be made as usual.
    }
  }

  // A WebSocket stream allows one write at a time. Size 1 after the push means none is under way,
  // so writing starts; otherwise the completion of the current write takes the next. With A being
  // written, B is only appended and goes out when A is popped.
  void Queue(std::string text) {
    outbox.push_back(std::move(text));
    if (outbox.size() == 1) Write();
  }

  void Write() {
    ws->text(true);
    ws->async_write(net::buffer(outbox.front()), [self = shared_from_this(), stream = ws](beast::error_code ec, std::size_t) {
      if (stream != self->ws) return;
      if (ec) return self->Lost();
      self->outbox.pop_front();
      if (!self->outbox.empty()) self->Write();
    });
  }

  // From any thread.
  void Send(protocol::Request request, ReplyFn done) {
    net::post(ioc, [self = shared_from_this(), request = std::move(request), done = std::move(done)]() mutable {
      if (self->stopping) return done(Unavailable("closed"));
      // The first use only begins to connect, so `open` is still false below and the request waits
      // in `pending` until Handshake sends it.
      self->Use();
      request.id = self->nextId++;
      Pending p{request, std::move(done), Clock::now(), self->open};
      // Queueing before the entry exists is fine: the reply is handled on this same thread, so not
      // before this handler has returned.
      if (self->open) self->Queue(protocol::EncodeRequest(request));
      self->pending.emplace(request.id, std::move(p));
    });
  }
};

namespace {

// Holds the store weakly, so a registration may outlive it, and Remove then has nothing to do. The
// destructor also calls Remove; the exchange on `removed_` makes the second call a no-op.
class RemoteRegistration : public IListenerRegistration {
 public:
  RemoteRegistration(std::weak_ptr<RemoteDocumentStore::Impl> impl, std::int64_t listen,
                     std::shared_ptr<std::function<void(const DocSnapshot&)>> callback)
      : impl_(std::move(impl)), listen_(listen), callback_(std::move(callback)) {}
  ~RemoteRegistration() override { Remove(); }
  void Remove() override {
    if (removed_.exchange(true)) return;
    auto impl = impl_.lock();
    if (!impl) return;
    std::promise<void> removed;
    auto future = removed.get_future();
    // A callback may remove its own listener. Waiting there for a posted task would block the very
    // thread that has to run it, so in that case the task runs directly.
    const bool onIoThread = impl->thread.get_id() == std::this_thread::get_id();
    auto task = [impl, listen = listen_, &removed, onIoThread] {
      impl->listeners.erase(listen);
      // Without a connection, erasing the entry is enough, as the next handshake attaches only
      // what is in the map.
      if (impl->open) {
        protocol::Request r;
        r.id = impl->nextId++;
        r.op = protocol::Op::Unlisten;
        r.listen = listen;
        impl->Queue(protocol::EncodeRequest(r));
      }
      if (!onIoThread) removed.set_value();
    };
    if (onIoThread) return task();
    net::post(impl->ioc, task);
    // Once this returns no snapshot reaches the callback.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) *callback_ = [](const DocSnapshot&) {};
  }

 private:
  std::weak_ptr<RemoteDocumentStore::Impl> impl_;
  std::int64_t listen_;
  std::shared_ptr<std::function<void(const DocSnapshot&)>> callback_;
  std::atomic<bool> removed_{false};
};

// Reads go to the server at once and their versions are noted; writes are only collected, for
// RunTransaction to send in one commit with those versions. A Get therefore doesn't see writes
// made earlier in the same transaction.
class RemoteTransaction : public IDocTransaction {
 public:
  explicit RemoteTransaction(RemoteDocumentStore::Impl& impl) : impl_(impl) {}
  std::optional<DocSnapshot> Get(const std::string& path) override {
    protocol::Request r;
    r.op = protocol::Op::Get;
    r.path = path;
    auto promise = std::make_shared<std::promise<protocol::Reply>>();
    auto future = promise->get_future();
    impl_.Send(r, [promise](const protocol::Reply& reply) { promise->set_value(reply); });
    // Blocks until the io thread delivers the reply, so a transaction body must not run on that
    // thread.
    auto reply = future.get();
    if (reply.error || !reply.doc) {
      // Remembered so that RunTransaction reports this failure and commits nothing, even when the
      // body ignores the missing result and returns true.
      failure = ResultOf(reply);
      return std::nullopt;
    }
    reads.push_back({path, reply.doc->version});
    return FromProtocol(*reply.doc);
  }
  void Set(const std::string& path, DocFields fields) override {
    writes.push_back({protocol::WriteKind::Set, path, ToProtocol(fields)});
  }
  void Update(const std::string& path, DocFields fields) override {
    writes.push_back({protocol::WriteKind::Update, path, ToProtocol(fields)});
  }
  void Delete(const std::string& path) override { writes.push_back({protocol::WriteKind::Delete, path, {}}); }

  std::vector<protocol::ReadVersion> reads;
  std::vector<protocol::Write> writes;
  std::optional<DocResult> failure;

 private:
  RemoteDocumentStore::Impl& impl_;
};

}  // namespace

RemoteDocumentStore::RemoteDocumentStore(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {
  impl_->Start();
}

RemoteDocumentStore::~RemoteDocumentStore() { impl_->Stop(); }

bool RemoteDocumentStore::Connected() const { return impl_->connected; }

bool RemoteDocumentStore::LinkUp() const {
  // Loaded once, so both tests below use the same value while the io thread may change it.
  const std::int64_t down = impl_->downSince;
  return down == 0 || std::chrono::nanoseconds(Impl::Now() - down) < impl_->options.linkGrace;
}

// Only the socket is closed; the outstanding read then fails and goes through Lost like a real
// fault.
void RemoteDocumentStore::DropConnection() {
  net::post(impl_->ioc, [impl = impl_] {
    if (!impl->ws) return;
    beast::error_code ec;
    beast::get_lowest_layer(*impl->ws).socket().close(ec);
  });
}

namespace {
// Also serves Get and Delete, which pass empty fields.
protocol::Request WriteRequest(protocol::Op op, const std::string& path, const DocFields& fields) {
  protocol::Request r;
  r.op = op;
  r.path = path;
  r.fields = ToProtocol(fields);
  return r;
}
}  // namespace

void RemoteDocumentStore::Set(const std::string& path, DocFields fields, Done done) {
  impl_->Send(WriteRequest(protocol::Op::Set, path, fields), [done = std::move(done)](const protocol::Reply& reply) {
    if (done) done(ResultOf(reply));
  });
}

void RemoteDocumentStore::Update(const std::string& path, DocFields fields, Done done) {
  impl_->Send(WriteRequest(protocol::Op::Update, path, fields), [done = std::move(done)](const protocol::Reply& reply) {
    if (done) done(ResultOf(reply));
  });
}

void RemoteDocumentStore::Delete(const std::string& path, Done done) {
  impl_->Send(WriteRequest(protocol::Op::Delete, path, {}), [done = std::move(done)](const protocol::Reply& reply) {
    if (done) done(ResultOf(reply));
  });
}

// Unlike in the write calls, `done` is called without a test and must be callable. On failure the
// snapshot carries the path, marked as not existing, with version 0.
void RemoteDocumentStore::Get(const std::string& path, std::function<void(DocResult, DocSnapshot)> done) {
  impl_->Send(WriteRequest(protocol::Op::Get, path, {}), [done = std::move(done), path](const protocol::Reply& reply) {
    if (reply.error || !reply.doc) return done(ResultOf(reply), DocSnapshot{path, false, 0, {}});
    done({}, FromProtocol(*reply.doc));
  });
}

void RemoteDocumentStore::Rematch(const std::string& path, std::int64_t answer, RematchDone done) {
  protocol::Request r;
  r.op = protocol::Op::Rematch;
  r.path = path;
  r.fields = {{"Rematch", answer}};
  impl_->Send(r, [done = std::move(done), path](const protocol::Reply& reply) {
    if (!done) return;
    if (reply.error || !reply.doc) return done(ResultOf(reply), DocSnapshot{path, false, 0, {}});
    done({}, FromProtocol(*reply.doc));
  });
}

void RemoteDocumentStore::Query(const std::string& collection, const std::string& field, DocValue value, int limit,
                                std::function<void(DocResult, std::vector<DocSnapshot>)> done) {
  protocol::Request r;
  r.op = protocol::Op::Query;
  r.collection = collection;
  r.field = field;
  r.value = ToProtocol(value);
  r.limit = limit;
  impl_->Send(r, [done = std::move(done)](const protocol::Reply& reply) {
    std::vector<DocSnapshot> docs;
    for (const auto& doc : reply.docs) docs.push_back(FromProtocol(doc));
    done(ResultOf(reply), std::move(docs));
  });
}

// The listener number is drawn here so that the registration can be returned at once, before the
// io thread has entered the listener. Snapshots arrive on the io thread.
std::unique_ptr<IListenerRegistration> RemoteDocumentStore::Listen(const std::string& path,
                                                                   std::function<void(const DocSnapshot&)> onSnapshot) {
  auto callback = std::make_shared<std::function<void(const DocSnapshot&)>>(std::move(onSnapshot));
  const std::int64_t listen = impl_->nextListen++;
  net::post(impl_->ioc, [impl = impl_, path, callback, listen] {
    if (impl->stopping) return;
    impl->listeners[listen] = Impl::ListenerState{path, callback, -1};
    impl->Use();
    // While disconnected the listener is attached by the next connection.
    if (!impl->open) return;
    protocol::Request r;
    r.id = impl->nextId++;
    r.op = protocol::Op::Listen;
    r.listen = listen;
    r.path = path;
    impl->Queue(protocol::EncodeRequest(r));
  });
  return std::make_unique<RemoteRegistration>(impl_, listen, callback);
}

// The body may run up to kTransactionAttempts times, each with a fresh RemoteTransaction, so it
// must have no effects that can't be repeated. Both it and `done` run on the transaction thread,
// not the io thread.
void RemoteDocumentStore::RunTransaction(std::function<bool(IDocTransaction&)> body, Done done) {
  auto impl = impl_;
  auto task = [impl, body = std::move(body), done = std::move(done)] {
    DocResult result{DocStatus::Conflict, "too many conflicts"};
    for (int attempt = 0; attempt < kTransactionAttempts; ++attempt) {
      RemoteTransaction txn(*impl);
      if (!body(txn)) {
        // A body that returns false without a failed read has chosen to stop: nothing is written
        // and the result is the default, a success.
        result = txn.failure.value_or(DocResult{});
        break;
      }
      if (txn.failure) {
        result = *txn.failure;
        break;
      }
      protocol::Request r;
      r.op = protocol::Op::Commit;
      r.reads = txn.reads;
      r.writes = txn.writes;
      auto promise = std::make_shared<std::promise<protocol::Reply>>();
      auto future = promise->get_future();
      impl->Send(r, [promise](const protocol::Reply& reply) { promise->set_value(reply); });
      result = ResultOf(future.get());
      // Only a conflict leads to another attempt with fresh reads. A commit that fails as
      // Unavailable may or may not have been applied, so it isn't repeated.
      if (result.status != DocStatus::Conflict) break;
    }
    if (done) done(result);
  };
  {
    std::lock_guard lock(impl->txnMutex);
    impl->txnQueue.push_back(std::move(task));
  }
  impl->txnCv.notify_one();
}

namespace {
DocSnapshot DocOf(const protocol::Reply& reply) {
  return reply.doc ? FromProtocol(*reply.doc) : DocSnapshot{};
}
}  // namespace

// A success without a document is turned into Invalid, so a caller that gets an ok result can rely
// on the snapshot coming from the server. PrivateJoin does the same.
void RemoteDocumentStore::PrivateCreate(std::int32_t avatar, DocDone done) {
  protocol::Request r;
  r.op = protocol::Op::PrivateCreate;
  r.fields = {{"AvatarID", std::int64_t{avatar}}};
  impl_->Send(r, [done = std::move(done)](const protocol::Reply& reply) {
    if (!done) return;
    DocResult result = ResultOf(reply);
    if (result.ok() && !reply.doc) result = {DocStatus::Invalid, "a private match answered without its document"};
    done(result, DocOf(reply));
  });
}

void RemoteDocumentStore::PrivateJoin(const std::string& code, std::int32_t avatar, DocDone done) {
  protocol::Request r;
  r.op = protocol::Op::PrivateJoin;
  r.path = "private/" + code;
  r.fields = {{"AvatarID", std::int64_t{avatar}}};
  impl_->Send(r, [done = std::move(done)](const protocol::Reply& reply) {
    if (!done) return;
    DocResult result = ResultOf(reply);
    if (result.ok() && !reply.doc) result = {DocStatus::Invalid, "a join answered without its game"};
    done(result, DocOf(reply));
  });
}

void RemoteDocumentStore::PrivateCancel(const std::string& code, Done done) {
  protocol::Request r;
  // AwaitCancels looks for this operation among the sent requests when the store is being
  // destroyed.
  r.op = protocol::Op::PrivateCancel;
  r.path = "private/" + code;
  impl_->Send(r, [done = std::move(done)](const protocol::Reply& reply) {
    if (done) done(ResultOf(reply));
  });
}

}  // namespace memoria
