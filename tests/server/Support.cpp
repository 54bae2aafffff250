/*
 * Talks HTTP to a server on the loopback address and turns the document store's callback
 * operations into calls that return their answer. The blocking forms share one path: a promise is
 * fulfilled by the store's callback while Await holds the calling thread for up to kWait, so the
 * callback has to come from another thread or from within the call itself. TestServer ties a
 * server's running time to an object's life. The remaining functions build the documents and the
 * join transaction of one match.
 */
#include "Support.h"

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <nlohmann/json.hpp>
#include <random>

#include "protocol/Payloads.h"

namespace memoria::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpAnswer Http(std::uint16_t port, const std::string& method, const std::string& target, const std::string& token,
                const std::string& body) {
  return HttpFrom("", port, method, target, token, body);
}

HttpAnswer HttpFrom(const std::string& source, std::uint16_t port, const std::string& method, const std::string& target,
                    const std::string& token, const std::string& body, const std::map<std::string, std::string>& headers) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.expires_after(std::chrono::seconds(20));
  // The socket has to be open before it can be bound. Port 0 leaves the local port to the system,
  // so repeated requests from one source do not collide, and connect then uses the socket already
  // bound.
  if (!source.empty()) {
    stream.socket().open(net::ip::tcp::v4());
    stream.socket().bind(net::ip::tcp::endpoint(net::ip::make_address(source), 0));
  }
  stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1");
  if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
  for (const auto& [name, value] : headers) req.set(name, value);
  if (!body.empty()) {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
  }
  // This sets Content-Length from the body, so it has to follow the body's assignment; a POST
  // without a body gets a length of 0.
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Raises the parser's own limit to 64 MiB; a longer answer makes the read below throw.
  parser.body_limit(64 * 1024 * 1024);
  http::read(stream, buffer, parser);
  auto res = parser.release();
  HttpAnswer answer{int(res.result_int()), res.body(), {}};
  // A header sent twice keeps its last value, and the names keep the sender's spelling, so
  // look-ups in the map are case-sensitive.
  for (const auto& field : res) answer.headers[std::string(field.name_string())] = std::string(field.value());
  // The error goes into ec and is dropped: the peer may have closed already, and the answer is
  // complete by now.
  beast::error_code ec;
  stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
  return answer;
}

Identity SignIn(std::uint16_t port) {
  auto answer = Http(port, "POST", "/v1/signin");
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(answer.status, 200) << answer.body;
  auto j = nlohmann::json::parse(answer.body);
  return {j.at("uid").get<std::string>(), j.at("token").get<std::string>()};
}

server::ServerConfig TestServer::Defaults() {
  server::ServerConfig config;
  // Port 0 has the system choose a free one; tests read it back through port().
  config.port = 0;
  config.threads = 2;
  config.storageThreads = 2;
  config.messagesPerSecond = 2000;
  return config;
}

// Members are built in the order the class declares them, so the log and the storage exist before
// the server. The server gets storage_, because the parameter has been moved from.
TestServer::TestServer(std::shared_ptr<server::IStorage> storage, server::ServerConfig config)
    : storage_(std::move(storage)), server_(std::make_unique<server::Server>(config, storage_, log_)) {
  server_->Start();
}

// Runs after a test's own Stop() too, so the server has to bear being stopped twice.
TestServer::~TestServer() { server_->Stop(); }

namespace {
template <typename T>
T Await(std::future<T>& future) {
  if (future.wait_for(kWait) != std::future_status::ready) {
    ADD_FAILURE() << "no answer in time";
    return T{};
  }
  return future.get();
}

// The promise is shared with the callback because Await may give up first: a late answer then
// still finds a live promise. The callback may run once at most, as a second set_value throws.
DocResult Completion(const std::function<void(IDocumentStore::Done)>& start) {
  auto promise = std::make_shared<std::promise<DocResult>>();
  auto future = promise->get_future();
  start([promise](DocResult r) { promise->set_value(std::move(r)); });
  return Await(future);
}
}  // namespace

DocResult SetNow(IDocumentStore& store, const std::string& path, DocFields fields) {
  return Completion([&](auto done) { store.Set(path, std::move(fields), done); });
}
DocResult UpdateNow(IDocumentStore& store, const std::string& path, DocFields fields) {
  return Completion([&](auto done) { store.Update(path, std::move(fields), done); });
}
DocResult DeleteNow(IDocumentStore& store, const std::string& path) {
  return Completion([&](auto done) { store.Delete(path, done); });
}
DocResult TransactNow(IDocumentStore& store, std::function<bool(IDocTransaction&)> body) {
  return Completion([&](auto done) { store.RunTransaction(std::move(body), done); });
}

std::pair<DocResult, DocSnapshot> GetNow(IDocumentStore& store, const std::string& path) {
  auto promise = std::make_shared<std::promise<std::pair<DocResult, DocSnapshot>>>();
  auto future = promise->get_future();
  store.Get(path, [promise](DocResult r, DocSnapshot s) { promise->set_value({std::move(r), std::move(s)}); });
  return Await(future);
}

std::pair<DocResult, std::vector<DocSnapshot>> QueryNow(IDocumentStore& store, const std::string& collection,
                                                        const std::string& field, DocValue value, int limit) {
  auto promise = std::make_shared<std::promise<std::pair<DocResult, std::vector<DocSnapshot>>>>();
  auto future = promise->get_future();
  store.Query(collection, field, std::move(value), limit,
              [promise](DocResult r, std::vector<DocSnapshot> s) { promise->set_value({std::move(r), std::move(s)}); });
  return Await(future);
}

DocFields QueueEntry(const std::string& uid, int avatar) {
  return {{"PlayerID", uid}, {"AvatarID", std::int64_t(avatar)}, {"GameID", std::string()}, {"Match", false},
          {"Timestamp", DocServerTimestamp{}}};
}

std::string PairedBoard() {
  protocol::datDatosJuego board;
  board.F = 5;
  board.C = 4;
  // 3 + k / 2 gives 3, 3, 4, 4 up to 12, 12: ten motifs twice each over the 5 x 4 = 20 cells.
  for (int k = 0; k < 20; ++k) board.T.push_back(3 + k / 2);
  board.Tem = "c_frutas";
  return protocol::Encode(board);
}

std::function<bool(IDocTransaction&)> JoinBody(const std::string& entry, const std::string& uid, const std::string& key,
                                               std::shared_ptr<std::atomic<bool>> claimed) {
  // Everything is captured by value, as the store may run the body after JoinBody has returned,
  // and more than once. Clearing the flag first keeps an earlier attempt's success from showing.
  return [entry, uid, key, claimed](IDocTransaction& txn) {
    *claimed = false;
    auto snapshot = txn.Get(entry);
    // An entry without a Match flag counts as taken.
    if (!snapshot || !snapshot->exists || snapshot->Bool("Match").value_or(true)) return false;
    const auto owner = snapshot->String("PlayerID").value_or("");
    // The game and the claim on the entry are written in one transaction under the same key, with
    // the entry's owner as Player1ID and the joiner as Player2ID.
    txn.Set("games/" + key, {{"Player1ID", owner},
                             {"Player2ID", uid},
                             {"GameID", key},
                             {"Estado", std::int64_t(0)},
                             {"Timestamp", DocServerTimestamp{}},
                             {"EP1", std::int64_t(0)},
                             {"EP2", std::int64_t(0)}});
    txn.Update(entry, {{"Match", true}, {"Player2ID", uid}, {"Avatar2", std::int64_t(4)}, {"GameID", key}});
    *claimed = true;
    return true;
  };
}

std::string NewGameKey() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  // The generator is shared by all callers and is not thread-safe by itself.
  std::lock_guard lock(mutex);
  const auto a = random(), b = random();
  char text[40];
  // The 128 random bits are each used once: 32, 16 and 16 from a, then 16 and 48 from b. That
  // makes 32 hex digits, 4 dashes and the final null, 37 of the 40 characters.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(a >> 32), unsigned(a >> 16) & 0xffff,
                unsigned(a) & 0xffff, unsigned(b >> 48), static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

}  // namespace memoria::testing
