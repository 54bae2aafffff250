#pragma once
// Every database read, write, query, transaction and listener of online play. Static
// operations over the database's default instance, which the app (or a test) installs once.
//
// Threads: snapshots and the completions of AddToQueue, GetQueuePlayers and UpdateGame reach
// their callbacks on the main thread, through the main-thread queue; the completions of
// DeleteFromQueue and TryToJoin come on the store's thread and callers queue their follow-ups.
// A listener's snapshots stop at once when its registration is removed, also one already
// queued for the main thread, so nothing reaches a controller that has gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/OnlineDocs.h"
#include "platform/services/DocumentStore.h"

namespace memoria {

class MainThreadQueue;

// Field values of a partial game update.
using GameUpdate = DocFields;

class DatabaseAPI {
 public:
  using OnSnapshot = std::function<void(const DocSnapshot&)>;
  // (game key, opponent id, opponent character); key "" when refused or failed.
  using OnJoined = std::function<void(std::string, std::optional<std::string>, std::int32_t)>;

  static void SetDefaultInstance(std::shared_ptr<IDocumentStore> store, MainThreadQueue* mainThread);
  static bool Available();
  // The link to the database is up (or only briefly down); false without a database.
  static bool LinkUp();
  // The default instance and its main-thread queue, for what works on the store directly
  // (FriendMatch); null without a database.
  static std::shared_ptr<IDocumentStore> Store();
  static MainThreadQueue* MainThread();

  // Writes the entry whole (a leftover of the same player is replaced) and, once the write
  // completed either way, listens to it. The registration comes back at once; removing it
  // before the write completed means no listener is attached at all.
  static std::shared_ptr<IListenerRegistration> AddToQueue(MatchmakingItem data, OnSnapshot callback);
  static std::shared_ptr<IListenerRegistration> SetGameListener(const std::string& GameID, OnSnapshot callback);
  static void DeleteFromQueue(const std::string& playerID, std::function<void()> callback);
  // The unclaimed entries of others (at most 10), after deleting the caller's own leftover.
  // `ok` false when the query itself failed (the list is then empty).
  static void GetQueuePlayers(const std::string& PlayerID,
                              std::function<void(bool ok, std::vector<std::string> refs)> callback);
  // `callback` (may be empty) learns whether the update was written.
  static void UpdateGame(GameUpdate updates, const std::string& GameID, std::function<void(bool ok)> callback);
  static void UpdateGameState(const std::string& GameID, std::int32_t FinNroJugador);
  // The join transaction on the queue entry at path `refPlayer`. A failed transaction answers
  // like a refused one.
  static void TryToJoin(const std::string& UserID, std::int32_t codAvatar, const std::string& refPlayer,
                        OnJoined GameJoined);

  // The game as it is now (`ok` false when it could not be read); on the main thread.
  static void GetGame(const std::string& GameID, std::function<void(bool ok, DocSnapshot game)> callback);
  // A rematch answer on the finished game (rematch::kPide, kDeja, kSeFue): `ok` and the game
  // after it on the main thread; `callback` may be empty.
  static void AnswerRematch(const std::string& GameID, std::int64_t answer,
                            std::function<void(bool ok, DocSnapshot game)> callback);

  static constexpr int LIMITE_COLA = 10;
};

}  // namespace memoria
