/*
 * Runs online play's document operations against one process-wide store and queue, which callers
 * install first. Each operation copies that pair, calls the store, and gives the outcome back
 * through a callback, in most cases by way of the main-thread queue. Without a store, operations
 * answer at once with a failure or an empty result, or do nothing. Listeners add a wrapper that
 * outlives neither its owner nor its removal, while finishing a game and joining one run as
 * transactions, because each decides what to write from what it has just read.
 */
#include "online/DatabaseAPI.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/MainThreadQueue.h"

namespace memoria {

namespace {

// The mutex guards both fields, so a reader can't pair a new store with an old queue.
struct DefaultInstance {
  std::mutex mutex;
  std::shared_ptr<IDocumentStore> store;
  MainThreadQueue* mainThread = nullptr;
};

DefaultInstance& Default() {
  static DefaultInstance instance;
  return instance;
}

// Copies the pair and releases the lock before any store call. The shared_ptr copy keeps the store
// alive for the caller even if another instance is installed meanwhile; the queue is a bare
// pointer and must outlive the callbacks that use it.
std::pair<std::shared_ptr<IDocumentStore>, MainThreadQueue*> Current() {
  auto& d = Default();
  std::lock_guard lock(d.mutex);
  return {d.store, d.mainThread};
}

// Without a queue the action runs inline, on whichever thread called.
void OnMain(MainThreadQueue* mainThread, std::function<void()> action) {
  if (mainThread)
    mainThread->Enqueue(std::move(action));
  else
    action();
}

// A listener whose snapshots are handed to the main thread and dropped there once removed.
// The store's own registration may come later (AddToQueue attaches after its write).
class MainThreadListener : public IListenerRegistration, public std::enable_shared_from_this<MainThreadListener> {
 public:
  explicit MainThreadListener(MainThreadQueue* mainThread, DatabaseAPI::OnSnapshot callback)
      : mainThread_(mainThread), callback_(std::make_shared<DatabaseAPI::OnSnapshot>(std::move(callback))) {}
  ~MainThreadListener() override { Remove(); }

  // The lock is held through Listen, so a concurrent Remove either sets the flag first and nothing
  // attaches, or waits and finds inner_ to remove.
  void Attach(IDocumentStore& store, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (removed_->load()) return;
    // The store's lambda holds no pointer to this object: the callback is held weakly and the flag
    // shared, so a late snapshot finds either one harmlessly after the listener is destroyed.
    std::weak_ptr<DatabaseAPI::OnSnapshot> weak = callback_;
    auto removed = removed_;
    auto* mainThread = mainThread_;
    inner_ = store.Listen(path, [weak, removed, mainThread](const DocSnapshot& snapshot) {
      if (removed->load()) return;
      OnMain(mainThread, [weak, removed, snapshot] {
        // Checked again because Remove may have run while the snapshot sat in the queue.
        if (removed->load()) return;
        if (auto cb = weak.lock()) (*cb)(snapshot);
      });
    });
  }

  // The inner registration is moved out under the lock but removed after it is released, so the
  // store is not called with mutex_ held. A second call, such as the destructor's, finds inner_
  // empty and does nothing more.
  void Remove() override {
    std::unique_ptr<IListenerRegistration> inner;
    {
      std::lock_guard lock(mutex_);
      removed_->store(true);
      inner = std::move(inner_);
    }
    if (inner) inner->Remove();
  }

 private:
  MainThreadQueue* mainThread_;
  std::shared_ptr<DatabaseAPI::OnSnapshot> callback_;
  std::shared_ptr<std::atomic<bool>> removed_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex mutex_;
  std::unique_ptr<IListenerRegistration> inner_;
};

}  // namespace

// Operations already under way keep the store they copied; only later calls see the new pair. A
// null store makes Available() false.
void DatabaseAPI::SetDefaultInstance(std::shared_ptr<IDocumentStore> store, MainThreadQueue* mainThread) {
  auto& d = Default();
  std::lock_guard lock(d.mutex);
  d.store = std::move(store);
  d.mainThread = mainThread;
}

bool DatabaseAPI::Available() { return Current().first != nullptr; }

std::shared_ptr<IDocumentStore> DatabaseAPI::Store() { return Current().first; }
MainThreadQueue* DatabaseAPI::MainThread() { return Current().second; }

bool DatabaseAPI::LinkUp() {
  auto store = Current().first;
  return store && store->LinkUp();
}

// Without a store the caller still gets a registration, one that never fires. The completion holds
// the listener weakly, so dropping the returned pointer before the write ends also prevents the
// attach.
std::shared_ptr<IListenerRegistration> DatabaseAPI::AddToQueue(MatchmakingItem data, OnSnapshot callback) {
  auto [store, mainThread] = Current();
  auto listener = std::make_shared<MainThreadListener>(mainThread, std::move(callback));
  if (!store) return listener;
  // Replaces whatever time the caller put in with the server's timestamp marker.
  data.Timestamp = DocServerTimestamp{};
  const auto path = RutaCola(data.PlayerID);
  std::weak_ptr<MainThreadListener> weak = listener;
  std::weak_ptr<IDocumentStore> weakStore = store;
  store->Set(path, data.ToFields(), [weak, weakStore, path, mainThread = mainThread](DocResult) {
    // Attached on the main thread whether or not the write succeeded.
    OnMain(mainThread, [weak, weakStore, path] {
      auto l = weak.lock();
      auto s = weakStore.lock();
      if (l && s) l->Attach(*s, path);
    });
  });
  return listener;
}

std::shared_ptr<IListenerRegistration> DatabaseAPI::SetGameListener(const std::string& GameID, OnSnapshot callback) {
  auto [store, mainThread] = Current();
  auto listener = std::make_shared<MainThreadListener>(mainThread, std::move(callback));
  if (store) listener->Attach(*store, RutaJuego(GameID));
  return listener;
}

void DatabaseAPI::DeleteFromQueue(const std::string& playerID, std::function<void()> callback) {
  auto store = Current().first;
  if (!store) {
    if (callback) callback();
    return;
  }
  store->Delete(RutaCola(playerID), [callback = std::move(callback)](DocResult) {
    if (callback) callback();
  });
}

// The caller's own entry counts towards LIMITE_COLA: if the query returns 10 entries and one is
// its own, 9 are handed over. An own entry whose Match is already true is not in the query's
// result, so it is left in place.
void DatabaseAPI::GetQueuePlayers(const std::string& PlayerID,
                                  std::function<void(bool, std::vector<std::string>)> callback) {
  auto [store, mainThread] = Current();
  if (!store) {
    callback(false, {});
    return;
  }
  std::weak_ptr<IDocumentStore> weakStore = store;
  store->Query(COLECCION_COLA, "Match", DocValue{false}, LIMITE_COLA,
               [PlayerID, callback = std::move(callback), weakStore, mainThread = mainThread](
                   DocResult result, std::vector<DocSnapshot> docs) mutable {
                 if (!result.ok()) {
                   OnMain(mainThread, [callback] { callback(false, {}); });
                   return;
                 }
                 std::vector<std::string> refs;
                 bool propia = false;
                 const auto own = RutaCola(PlayerID);
                 for (const auto& doc : docs) {
                   if (doc.path == own)
                     propia = true;
                   else
                     refs.push_back(doc.path);
                 }
                 auto alive = weakStore.lock();
                 if (!propia || !alive) {
                   OnMain(mainThread, [callback, refs = std::move(refs)]() mutable { callback(true, std::move(refs)); });
                   return;
                 }
                 // The list waits for the delete to complete but is delivered whatever its result.
                 alive->Delete(own, [callback, refs = std::move(refs), mainThread](DocResult) mutable {
                   OnMain(mainThread, [callback, refs = std::move(refs)]() mutable { callback(true, std::move(refs)); });
                 });
               });
}

void DatabaseAPI::UpdateGame(GameUpdate updates, const std::string& GameID, std::function<void(bool)> callback) {
  auto [store, mainThread] = Current();
  if (!store) {
    if (callback) OnMain(mainThread, [callback] { callback(false); });
    return;
  }
  store->Update(RutaJuego(GameID), std::move(updates),
                [callback = std::move(callback), mainThread = mainThread](DocResult result) {
                  if (callback) OnMain(mainThread, [callback, ok = result.ok()] { callback(ok); });
                });
}

// Unlike UpdateGame and AnswerRematch, this calls the callback without testing it, so it must not
// be empty.
void DatabaseAPI::GetGame(const std::string& GameID, std::function<void(bool, DocSnapshot)> callback) {
  auto [store, mainThread] = Current();
  if (!store) {
    OnMain(mainThread, [callback] { callback(false, {}); });
    return;
  }
  store->Get(RutaJuego(GameID), [callback = std::move(callback), mainThread = mainThread](DocResult result, DocSnapshot game) {
    OnMain(mainThread, [callback, ok = result.ok(), game = std::move(game)] { callback(ok, game); });
  });
}

void DatabaseAPI::AnswerRematch(const std::string& GameID, std::int64_t answer,
                                std::function<void(bool, DocSnapshot)> callback) {
  auto [store, mainThread] = Current();
  if (!store) {
    if (callback) OnMain(mainThread, [callback] { callback(false, {}); });
    return;
  }
  store->Rematch(RutaJuego(GameID), answer,
                 [callback = std::move(callback), mainThread = mainThread](DocResult result, DocSnapshot game) {
                   if (!callback) return;
                   OnMain(mainThread, [callback, ok = result.ok(), game = std::move(game)] { callback(ok, game); });
                 });
}

// Marks one player as finished and closes the game when the other already is. With FinNroJugador
// 1, EP1 becomes 3, and if EP2 reads 3 then Estado becomes Completa in the same update; otherwise
// Estado is untouched and the second finisher sets it. Any number other than 1 counts as player 2.
void DatabaseAPI::UpdateGameState(const std::string& GameID, std::int32_t FinNroJugador) {
  auto store = Current().first;
  if (!store) return;
  const auto path = RutaJuego(GameID);
  store->RunTransaction(
      [path, FinNroJugador](IDocTransaction& txn) {
        auto doc = txn.Get(path);
        if (!doc || !doc->exists) return false;
        const bool uno = FinNroJugador == 1;
        DocFields fields{{uno ? "EP1" : "EP2", std::int64_t{3}}};
        if (doc->Int(uno ? "EP2" : "EP1") == 3) fields["Estado"] = Valor(EstadoPartida::Completa);
        txn.Update(path, std::move(fields));
        return true;
      },
      nullptr);
}

// Claims the queue entry and creates the game together, so an entry can't name a game that was not
// written. The body and the completion share their findings through `lectura`.
void DatabaseAPI::TryToJoin(const std::string& UserID, std::int32_t codAvatar, const std::string& refPlayer,
                            OnJoined GameJoined) {
  auto store = Current().first;
  if (!store) {
    GameJoined("", std::nullopt, 0);
    return;
  }
  // What the body read on its last attempt; the key is the same for every attempt.
  struct Lectura {
    std::string key = NuevoGameKey();
    bool joined = false;
    std::optional<std::string> opponent;
    std::int32_t avatar = 0;
  };
  auto lectura = std::make_shared<Lectura>();
  store->RunTransaction(
      [lectura, UserID, codAvatar, refPlayer](IDocTransaction& txn) {
        // The body may run more than once, so results of an earlier attempt are cleared before
        // reading again.
        lectura->joined = false;
        lectura->opponent.reset();
        lectura->avatar = 0;
        auto entry = txn.Get(refPlayer);
        if (!entry || !entry->exists) return false;
        auto match = entry->Bool("Match");
        auto player = entry->String("PlayerID");
        auto avatar = entry->Int("AvatarID");
        if (!match || !player || !avatar) return false;
        // An avatar of 3000000000, for example, becomes -1 instead of wrapping to some other
        // number.
        lectura->opponent = *player;
        // A number that does not fit stays out of range, for the caller's check to refuse.
        lectura->avatar = (*avatar < INT32_MIN || *avatar > INT32_MAX) ? -1 : std::int32_t(*avatar);
        // An entry already claimed is refused here, before anything is written, so a second joiner
        // can't take over the first one's game.
        if (*match) return false;
        GameItem game{*player, UserID, lectura->key, 0, DocServerTimestamp{}, 0, 0};
        txn.Set(RutaJuego(lectura->key), game.ToFields());
        txn.Update(refPlayer, {{"Match", true},
                               {"Player2ID", UserID},
                               {"Avatar2", std::int64_t{codAvatar}},
                               {"GameID", lectura->key}});
        lectura->joined = true;
        return true;
      },
      [lectura, GameJoined = std::move(GameJoined)](DocResult result) {
        // Success needs both a committed transaction and a body that reached its writes; an
        // opponent read before a refusal is not passed on.
        if (result.ok() && lectura->joined)
          GameJoined(lectura->key, lectura->opponent, lectura->avatar);
        else
          GameJoined("", std::nullopt, 0);
      });
}

}  // namespace memoria
