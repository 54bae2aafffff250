#pragma once
// The document database on memoria-server, over one WebSocket, opened on first use. Requests
// made while the connection is down wait for it (up to the request time-out); when it drops,
// requests in flight fail as Unavailable and the client reconnects and re-attaches every
// listener, whose callback then gets the document's state again only if it changed meanwhile.
// With an identity the store signs in by itself: before its first connection, and again when
// the server refuses the token as unknown.
#include <chrono>
#include <memory>
#include <string>

#include "platform/services/DocumentStore.h"

namespace memoria {

class RemoteIdentity;

class RemoteDocumentStore : public IDocumentStore {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    std::string port = "8765";
    std::string token;  // a fixed token from a sign-in made elsewhere, without `identity`
    std::shared_ptr<RemoteIdentity> identity;  // over `token` when set
    std::chrono::milliseconds reconnectDelay{250};
    std::chrono::milliseconds requestTimeout{10000};
    // A link that brings nothing for this long is lost (a ping goes out at half of it), so a
    // black-holed link is found even when no request is waiting on it.
    std::chrono::milliseconds keepAlive{6000};
    // How long the link may be down, reconnecting, and still count as up (LinkUp).
    std::chrono::milliseconds linkGrace{2000};
    // How long a store being destroyed waits for a private match's cancel already on its way.
    std::chrono::milliseconds cancelGrace{500};
  };
  explicit RemoteDocumentStore(Options options);
  ~RemoteDocumentStore() override;

  void Set(const std::string& path, DocFields fields, Done done) override;
  void Update(const std::string& path, DocFields fields, Done done) override;
  void Delete(const std::string& path, Done done) override;
  void Get(const std::string& path, std::function<void(DocResult, DocSnapshot)> done) override;
  // Sent once, like every request: one lost with the link fails as Unavailable.
  void Rematch(const std::string& path, std::int64_t answer, RematchDone done) override;
  void Query(const std::string& collection, const std::string& field, DocValue value, int limit,
             std::function<void(DocResult, std::vector<DocSnapshot>)> done) override;
  std::unique_ptr<IListenerRegistration> Listen(const std::string& path,
                                                std::function<void(const DocSnapshot&)> onSnapshot) override;
  void RunTransaction(std::function<bool(IDocTransaction&)> body, Done done) override;
  // Like every request, one sent when the link drops fails as Unavailable and is not sent
  // again: a create that fails so may have made a match whose code never came back (it
  // expires on the server); a second create would only leave another. A cancel under way when
  // the store is destroyed is given `cancelGrace` to be answered (best effort).
  bool PrivateMatches() const override { return true; }
  void PrivateCreate(std::int32_t avatar, DocDone done) override;
  void PrivateJoin(const std::string& code, std::int32_t avatar, DocDone done) override;
  void PrivateCancel(const std::string& code, Done done) override;

  bool Connected() const;
  // Up, not yet used, or down for less than `linkGrace`.
  bool LinkUp() const override;
  // Closes the socket as a network fault would (tests of the reconnection).
  void DropConnection();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// "http://host:port" (or ws://) into host and port; false when it is not such an address.
bool ParseServerUrl(const std::string& url, std::string& host, std::string& port);

}  // namespace memoria
