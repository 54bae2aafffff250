/*
 * Relays TCP connections from a loopback port to a target server and disturbs the traffic as the
 * current fault says. Sockets, timers and links are worked by one thread at a time running the
 * io_context, so a Link's state needs no lock; other threads change the settings under a mutex and
 * read atomic counters. An accepted client becomes a Link, which connects to the server and then
 * loops through Pump, Forward and a write in each direction. Pending handlers keep links and the
 * Impl alive, so closing sockets and timers is what releases them.
 */
#include "FaultProxy.h"

#include <utility>

#include <boost/asio.hpp>

#include <array>
#include <list>
#include <mutex>
#include <thread>

namespace memoria::tools {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Gives the same words that Parse in main.cpp accepts, so a new fault needs an entry in both
// places. A value outside the enum yields "?".
const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::None: return "none";
    case Fault::Delay: return "delay";
    case Fault::Drop: return "drop";
    case Fault::Cut: return "cut";
    case Fault::StallReads: return "stall-reads";
    case Fault::BlackHole: return "black-hole";
  }
  return "?";
}

namespace {
class Link;
}

struct FaultProxy::Impl : std::enable_shared_from_this<FaultProxy::Impl> {
  Options options;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::steady_timer deadline{ioc};
  std::thread thread;
  mutable std::mutex mutex;
  FaultSettings settings;
  std::atomic<std::int64_t> connections{0}, toServer{0}, toClient{0};
  // Weak on purpose: a link is kept alive by its own pending handlers, and this list serves just
  // to find the live ones in CloseAll.
  std::list<std::weak_ptr<Link>> links;  // on the proxy's thread only
  bool started = false;

  // Returns a copy, so a caller decides on one matching set of fault and parameters even if Set
  // replaces them meanwhile.
  FaultSettings Current() const {
    std::lock_guard lock(mutex);
    return settings;
  }
  void Accept();
  void CloseAll();
};

namespace {

// One client connection and its connection to the server: two pumps, one per direction.
class Link : public std::enable_shared_from_this<Link> {
 public:
  Link(FaultProxy::Impl& proxy, tcp::socket client)
      : proxy_(proxy), client_(std::move(client)), server_(proxy.ioc), toServerTimer_(proxy.ioc), toClientTimer_(proxy.ioc),
        pollTimer_(proxy.ioc) {}

  // Needs the Link to be held by a shared_ptr already, because the handler takes
  // shared_from_this(); that is why this is not done in the constructor.
  void Start() {
    tcp::resolver resolver(proxy_.ioc);
    error_code resolved;
    auto endpoints = resolver.resolve(proxy_.options.targetHost, std::to_string(proxy_.options.targetPort), resolved);
    if (resolved) return Close();
    net::async_connect(server_, endpoints, [self = shared_from_this()](error_code ec, const tcp::endpoint&) {
      if (ec) return self->Close();
      self->Pump(true);
      self->Pump(false);
      self->Watch();
    });
  }

  void Close() {
    // Both pumps and the poll can each end up here after one failure, so later calls do nothing.
    // The error_code overloads keep a socket that was never connected from throwing.
    if (closed_) return;
    closed_ = true;
    error_code ec;
    client_.shutdown(tcp::socket::shutdown_both, ec);
    client_.close(ec);
    server_.shutdown(tcp::socket::shutdown_both, ec);
    server_.close(ec);
    toServerTimer_.cancel();
    toClientTimer_.cancel();
    pollTimer_.cancel();
  }

 private:
  // Every 20 ms: a fault switched on meanwhile reaches live links too.
  void Watch() {
    if (closed_) return;
    // The pumps have no case for Drop and may sit in an idle read for long, so this poll is what
    // closes live links.
    if (proxy_.Current().fault == Fault::Drop) return Close();
    pollTimer_.expires_after(std::chrono::milliseconds(20));
    pollTimer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->Watch();
    });
  }

  // Reads one side and writes to the other, one chunk at a time, as the current fault says.
  void Pump(bool toServer) {
    if (closed_) return;
    const FaultSettings now = proxy_.Current();
    auto& timer = toServer ? toServerTimer_ : toClientTimer_;
    // A stalled or black-holed side is not read at all: its bytes wait in the kernel's buffers.
    if (now.fault == Fault::BlackHole || (now.fault == Fault::StallReads && toServer)) {
      timer.expires_after(std::chrono::milliseconds(20));
      timer.async_wait([self = shared_from_this(), toServer](error_code ec) {
        if (!ec) self->Pump(toServer);
      });
      return;
    }
    // One chunk of at most 16384 bytes is in flight per direction: the next read starts after the
    // write has finished, so the buffer is not overwritten while in use. End of stream also
    // arrives as an error and closes both sides.
    tcp::socket& from = toServer ? client_ : server_;
    auto& buffer = toServer ? toServerBuffer_ : toClientBuffer_;
    from.async_read_some(net::buffer(buffer), [self = shared_from_this(), toServer](error_code ec, std::size_t n) {
      if (ec) return self->Close();
      self->Forward(toServer, n);
    });
  }

  void Forward(bool toServer, std::size_t n) {
    // Close may have run between the end of the read and this handler.
    if (closed_) return;
    const FaultSettings now = proxy_.Current();
    // A chunk read just before the link went silent waits with the rest until it heals.
    if (now.fault == Fault::BlackHole || (now.fault == Fault::StallReads && toServer)) {
      auto& timer = toServer ? toServerTimer_ : toClientTimer_;
      timer.expires_after(std::chrono::milliseconds(20));
      timer.async_wait([self = shared_from_this(), toServer, n](error_code ec) {
        if (!ec) self->Forward(toServer, n);
      });
      return;
    }
    std::size_t send = n;
    bool cutHere = false;
    if (now.fault == Fault::Cut && !toServer) {
      // Counts server bytes forwarded while Cut is set, over the link's whole life. With
      // cutAfterBytes 20000 and two chunks of 16384, the first passes whole, leaving 3616; the
      // second is trimmed to 3616 and then the link closes. With 0, the first chunk closes the
      // link unsent.
      const std::int64_t left = now.cutAfterBytes - cutCount_;
      if (left <= 0) return Close();
      if (static_cast<std::int64_t>(n) >= left) {
        send = static_cast<std::size_t>(left);
        cutHere = true;
      }
      cutCount_ += static_cast<std::int64_t>(send);
    }
    auto write = [self = shared_from_this(), toServer, send, cutHere] {
      // After a delay the link may have been closed although the timer itself ended without error.
      if (self->closed_) return;
      tcp::socket& to = toServer ? self->server_ : self->client_;
      auto& buffer = toServer ? self->toServerBuffer_ : self->toClientBuffer_;
      net::async_write(to, net::buffer(buffer.data(), send), [self, toServer, cutHere](error_code ec, std::size_t written) {
        if (ec) return self->Close();
        (toServer ? self->proxy_.toServer : self->proxy_.toClient) += static_cast<std::int64_t>(written);
        // Closing waits for the write to complete, so the last bytes before the cut are handed to
        // the socket and counted.
        if (cutHere) return self->Close();
        self->Pump(toServer);
      });
    };
    // The next read waits for this chunk, so the delay also limits throughput: at 100 ms, at most
    // ten chunks or 163840 bytes a second in each direction.
    if (now.fault == Fault::Delay && now.delayMs > 0) {
      auto& timer = toServer ? toServerTimer_ : toClientTimer_;
      timer.expires_after(std::chrono::milliseconds(now.delayMs));
      timer.async_wait([write](error_code ec) {
        if (!ec) write();
      });
      return;
    }
    write();
  }

  FaultProxy::Impl& proxy_;
  tcp::socket client_, server_;
  net::steady_timer toServerTimer_, toClientTimer_, pollTimer_;
  std::array<char, 16384> toServerBuffer_{}, toClientBuffer_{};
  std::int64_t cutCount_ = 0;
  bool closed_ = false;
};

}  // namespace

void FaultProxy::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](error_code ec, tcp::socket socket) {
    if (ec) return;  // closed: the proxy stops
    // Connections that Drop closes at once are counted too.
    ++self->connections;
    if (self->Current().fault == Fault::Drop) {
      socket.close(ec);
    } else {
      auto link = std::make_shared<Link>(*self, std::move(socket));
      // Pruning at each new link keeps the list from growing with links long gone.
      self->links.remove_if([](const std::weak_ptr<Link>& l) { return l.expired(); });
      self->links.push_back(link);
      link->Start();
    }
    self->Accept();
  });
}

// Has to run where the handlers run, as it touches the sockets and the list. It may run twice, at
// the deadline and again from Stop.
void FaultProxy::Impl::CloseAll() {
  error_code ec;
  acceptor.close(ec);
  deadline.cancel();
  for (auto& weak : links)
    if (auto link = weak.lock()) link->Close();
  links.clear();
}

FaultProxy::FaultProxy(Options options) : impl_(std::make_shared<Impl>()) { impl_->options = std::move(options); }

FaultProxy::~FaultProxy() { Stop(); }

void FaultProxy::Start() {
  Impl& p = *impl_;
  // The flag is not reset by Stop, so a proxy runs at most once.
  if (p.started) return;
  p.started = true;
  const tcp::endpoint endpoint(net::ip::address_v4::loopback(), p.options.listenPort);
  // These calls throw on failure, for example when the port is taken. No thread exists yet at that
  // point, so Stop then returns at once.
  p.acceptor.open(endpoint.protocol());
  p.acceptor.set_option(net::socket_base::reuse_address(true));
  p.acceptor.bind(endpoint);
  p.acceptor.listen();
  p.Accept();
  p.deadline.expires_after(std::chrono::milliseconds(static_cast<std::int64_t>(p.options.maxSeconds * 1000)));
  p.deadline.async_wait([impl = impl_](error_code ec) {
    if (!ec) impl->CloseAll();
  });
  p.thread = std::thread([impl = impl_] { impl->ioc.run(); });
}

void FaultProxy::Stop() {
  Impl& p = *impl_;
  // Not started or already stopped, which lets the destructor follow an explicit Stop.
  if (!p.thread.joinable()) return;
  // Closing every socket and timer ends every pending operation, and with them the run: no
  // handler is left holding the proxy.
  net::post(p.ioc, [impl = impl_] { impl->CloseAll(); });
  p.thread.join();
  // When the time limit had already ended the run, what was posted since is still queued (and
  // holds the proxy): run it out here.
  p.ioc.restart();
  // The restart has to come first: once a run has ended, another one returns immediately without
  // it.
  p.ioc.run();
}

std::uint16_t FaultProxy::Port() const {
  error_code ec;
  // With no open acceptor the call sets ec and gives a default endpoint, so the result is 0.
  return impl_->acceptor.local_endpoint(ec).port();
}

void FaultProxy::Set(FaultSettings settings) {
  std::lock_guard lock(impl_->mutex);
  impl_->settings = settings;
}

FaultSettings FaultProxy::settings() const { return impl_->Current(); }
std::int64_t FaultProxy::connections() const { return impl_->connections; }
std::int64_t FaultProxy::bytesToServer() const { return impl_->toServer; }
std::int64_t FaultProxy::bytesToClient() const { return impl_->toClient; }

}  // namespace memoria::tools
