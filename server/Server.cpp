#include "server/Server.h"

#include <pthread.h>

#include <vector>

#include "server/HttpSession.h"
#include "server/ServerImpl.h"
#include "server/TurnedAway.h"
#include "server/WsSession.h"

namespace memoria::server {

void Lane::Push(std::function<void()> work) {
  bool post = false;
  {
    std::lock_guard lock(mutex);
    inbox.push_back(std::move(work));
    post = !std::exchange(drainPosted, true);
  }
  if (post) net::post(ioc, [this] { Drain(); });
}

void Lane::Drain() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(mutex);
    work.swap(inbox);
    drainPosted = false;
  }
  draining = true;
  for (auto& w : work) w();
  work.clear();
  draining = false;
  auto flush = std::move(toFlush);
  toFlush.clear();
  for (auto& session : flush) session->FlushQueued();
}

std::vector<std::unique_ptr<Lane>> Server::Impl::MakeLanes(int count) {
  std::vector<std::unique_ptr<Lane>> lanes;
  for (int i = 0; i < std::max(1, count); ++i) lanes.push_back(std::make_unique<Lane>());
  return lanes;
}

Lane& Server::Impl::LaneOf(const net::any_io_executor& executor) {
  auto& context = net::query(executor, net::execution::context);
  for (auto& lane : lanes)
    if (&lane->ioc == &context) return *lane;
  return *lanes.front();
}

void Server::Impl::Accept() {
  // Each connection goes to the next lane in turn, and stays there.
  auto& lane = *lanes[nextLane++ % lanes.size()];
  acceptor.async_accept(lane.ioc, [self = this](beast::error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (!ec) {
      // Small messages, often two in a row to one client (a snapshot and a reply): each goes
      // out as it is written instead of waiting for the client's acknowledgement of the last.
      beast::error_code optionEc;
      socket.set_option(tcp::no_delay(true), optionEc);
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
      return;
    }
    self->Accept();
  });
}

Server::Server(ServerConfig config, std::shared_ptr<IStorage> storage, Log& log)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(storage), log)) {}

// Stopping here as well means a server that goes out of scope joins its threads; after an explicit
// Stop it does nothing.
Server::~Server() { Stop(); }

Metrics& Server::metrics() { return impl_->metrics; }

void Server::Start() {
  auto& impl = *impl_;
  impl.storage->SetChangeSink(
      [self = impl_.get()](const Change& change) { self->hub.Publish(change.path, change.version, change.json); });
  const tcp::endpoint endpoint{net::ip::make_address(impl.config.address), impl.config.port};
  impl.acceptor.open(endpoint.protocol());
  impl.acceptor.set_option(net::socket_base::reuse_address(true));
  impl.acceptor.bind(endpoint);
  impl.acceptor.listen(net::socket_base::max_listen_connections);
  impl.Accept();
  impl.SchedulePurge(std::chrono::seconds(1));
  impl.ScheduleMatchPurge(std::chrono::seconds(1));
  for (auto& lane : impl.lanes)
    impl.threads.emplace_back([ioc = &lane->ioc] {
      pthread_setname_np(pthread_self(), "net");
      ioc->run();
    });
  impl.log.Info("listening", {{"address", impl.config.address}, {"port", Port()}, {"storage", impl.storage->Name()}});
}

// Asks the socket rather than the configuration, so a configured port of 0 gives the one the
// system chose. Needs an open acceptor.
std::uint16_t Server::Port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::Stop() {
  auto& impl = *impl_;
  if (impl.threads.empty() || impl.stopping.exchange(true)) return;
  net::post(impl.acceptor.get_executor(), [self = impl_.get()] {
    beast::error_code ec;
    self->acceptor.close(ec);
    self->acceptPause.cancel();
    self->purgeTimer.cancel();
    self->matchPurgeTimer.cancel();
  });
  std::vector<std::shared_ptr<WsSession>> open;
  {
    std::lock_guard lock(impl.sessionsMutex);
    for (auto& [raw, weak] : impl.sessions)
      if (auto session = weak.lock()) open.push_back(session);
  }
  for (auto& session : open) session->Shutdown("shutdown");
  open.clear();
  // Commits already handed to the database finish before the threads stop.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    {
      std::lock_guard lock(impl.sessionsMutex);
      if (impl.sessions.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  impl.storage->Drain();
  impl.pool.join();
  for (auto& lane : impl.lanes) lane->ioc.stop();
  for (auto& thread : impl.threads) thread.join();
  impl.threads.clear();
  // Nothing can queue a commit any more; the last answers go nowhere, but the storage's
  // writer is done with this server before it forgets it.
  impl.storage->Drain();
  impl.storage->SetChangeSink(nullptr);
  impl.log.Info("stopped");
}

}  // namespace memoria::server
