/*
 * Decides whether a user may read, listen to, query or commit documents, answering with a refusal
 * or with nothing when the request is allowed. CheckCommit folds the writes by path, checks the
 * reads, then sends each path to the queue or game rules, which compare the documents before and
 * after the commit. A join is checked from both ends: the claim of a queue entry needs the new
 * game, and the new game needs the claim. A running match is followed on a board model, rebuilt
 * from the hidden note or taken from the state kept beside it. Checking a board or a move also
 * writes that note into the after map, so these checks are not free of side effects.
 */
#include "server/Rules.h"

#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "board/ModeloTablero.h"
#include "protocol/Payloads.h"
#include "server/PrivateMatch.h"

namespace memoria::server::rules {

using protocol::EstadoPartida;
using protocol::Fields;
using protocol::GetBool;
using protocol::GetInt;
using protocol::GetString;
using protocol::Write;
using protocol::WriteKind;

namespace {

constexpr std::string_view kQueue = "matchmaking";
constexpr std::string_view kGames = "games";
// 5 by 4 gives 20 cells, so a board uses 10 of the 36 motifs, each twice.
constexpr int kRows = 5, kColumns = 4, kMotifs = 36;

// Refusals built here share the code Denied; the rule name is what tells them apart.
Refusal Deny(std::string rule, std::string message) {
  return Refusal{protocol::ErrorCode::Denied, std::move(rule), std::move(message)};
}

// An empty optional fails, so a missing avatar is refused like one out of range.
bool IsAvatar(const std::optional<std::int64_t>& code) { return code && *code >= 0 && *code <= 7; }

// Names of fields whose value differs between two states (added and removed included).
std::set<std::string> Changed(const Fields& before, const Fields& after) {
  // From {A:1, B:2} to {A:1, C:3} the result is {B, C}: the first loop finds C, the second B. A
  // field written again with its old value does not appear, which is why some rules look at
  // PathWrites::written instead.
  std::set<std::string> names;
  for (const auto& [name, value] : after) {
    auto it = before.find(name);
    if (it == before.end() || !(it->second == value)) names.insert(name);
  }
  for (const auto& [name, value] : before)
    if (!after.count(name)) names.insert(name);
  return names;
}

// What one commit does to one path. More than one flag may be set, since several writes to the
// same path are folded together.
struct PathWrites {
  bool set = false, update = false, del = false;
  std::set<std::string> written;  // field names named by its updates
};

std::map<std::string, PathWrites> WritesByPath(const CommitRequest& request) {
  std::map<std::string, PathWrites> out;
  for (const auto& write : request.writes) {
    auto& w = out[write.path];
    if (write.kind == WriteKind::Set) w.set = true;
    if (write.kind == WriteKind::Update) w.update = true;
    if (write.kind == WriteKind::Delete) w.del = true;
    // Names are gathered whether or not the value changes, so a rule can demand that a field was
    // really sent.
    for (const auto& [name, value] : write.fields) w.written.insert(name);
  }
  return out;
}

bool ReadInCommit(const CommitRequest& request, const std::string& path) {
  return std::any_of(request.reads.begin(), request.reads.end(), [&](const auto& r) { return r.path == path; });
}

const StoredDoc& Before(const DocMap& before, const std::string& path) {
  // Static because a reference to it is returned. Callers recognise a document that was not there
  // by exists being false or by its empty path.
  static const StoredDoc kMissing{};
  auto it = before.find(path);
  return it == before.end() ? kMissing : it->second;
}

// Proves that the text is a playable deal before it becomes the server's own record of the match;
// later moves are judged against it alone.
std::optional<Refusal> CheckBoard(const std::string& text) {
  auto board = protocol::DecodeDatosJuego(text);
  if (!board) return Deny("match.board", "Tablero is not a board");
  if (board->F != kRows || board->C != kColumns || board->T.size() != std::size_t(kRows * kColumns))
    return Deny("match.board", "the board is 5 rows by 4 columns");
  // The size is already known to be 20, so counts of only 0 or 2 mean exactly 10 different motifs.
  // The range test comes first because the code is used as an index.
  std::array<int, kMotifs> counts{};
  for (auto code : board->T) {
    if (code < 0 || code >= kMotifs) return Deny("match.board", "motif codes lie in 0..35");
    ++counts[std::size_t(code)];
  }
  for (int count : counts)
    if (count != 0 && count != 2) return Deny("match.board", "every motif appears exactly twice");
  if (std::none_of(std::begin(protocol::kOnlineDecks), std::end(protocol::kOnlineDecks),
                   [&](const char* key) { return board->Tem == key; }))
    return Deny("match.board", "unknown deck");
  return std::nullopt;
}

// The owner's whole entry: PlayerID = id, Match false, GameID "", AvatarID 0..7, nothing else.
std::optional<Refusal> CheckOwnEntry(const std::string& id, const Document& after) {
  static const std::set<std::string> kAllowed{"PlayerID", "AvatarID", "GameID", "Match", "Timestamp"};
  for (const auto& [name, value] : after.fields)
    if (!kAllowed.count(name)) return Deny("queue.entry", "unexpected field " + name);
  // An empty optional is unequal to any value, so in these comparisons a missing field is refused
  // just like a wrong one. Timestamp is allowed but neither required nor checked.
  if (GetString(after.fields, "PlayerID") != id) return Deny("queue.entry", "PlayerID must be the owner");
  if (GetBool(after.fields, "Match") != false) return Deny("queue.entry", "Match must be false");
  if (GetString(after.fields, "GameID") != std::string()) return Deny("queue.entry", "GameID must be empty");
  if (!IsAvatar(GetInt(after.fields, "AvatarID"))) return Deny("queue.entry", "AvatarID must be 0..7");
  return std::nullopt;
}

// Two cases: the owner sets or deletes its own entry, or another user claims it as part of a join.
// after must hold every written path, since at() throws otherwise.
std::optional<Refusal> CheckQueueWrite(const CommitRequest& request, const std::string& path, const PathWrites& w,
                                       const DocMap& before, const DocMap& after,
                                       const std::map<std::string, PathWrites>& all) {
  const std::string id(protocol::IdOf(path));
  const Document& old = Before(before, path).doc;
  const Document& now = after.at(path).doc;
  if (id == request.uid) {
    if (w.update) return Deny("queue.owner", "the owner sets or deletes its entry whole");
    // The owner's delete: nothing remains to be checked, and an owner may leave the queue whether
    // or not the entry was claimed.
    if (!now.exists) return std::nullopt;
    return CheckOwnEntry(id, now);
  }
  // Another user: only the claim of an unclaimed entry, inside the join.
  if (w.set || w.del || !old.exists) return Deny("queue.owner", "only its owner sets or deletes a queue entry");
  if (!ReadInCommit(request, path)) return Deny("queue.claim", "an entry is claimed only in a transaction that reads it");
  // The state before the commit must say false outright; an entry with no Match field cannot be
  // claimed either.
  if (GetBool(old.fields, "Match") != false) return Deny("queue.claim", "the entry is already claimed");
  static const std::set<std::string> kClaim{"Match", "Player2ID", "Avatar2", "GameID"};
  // Changed also reports removed fields, so a claim cannot drop the owner's PlayerID or AvatarID.
  for (const auto& name : Changed(old.fields, now.fields))
    if (!kClaim.count(name)) return Deny("queue.claim", "a claim changes only Match, Player2ID, Avatar2 and GameID");
  if (GetBool(now.fields, "Match") != true) return Deny("queue.claim", "a claim sets Match true");
  if (GetString(now.fields, "Player2ID") != request.uid) return Deny("queue.claim", "Player2ID must be the caller");
  if (!IsAvatar(GetInt(now.fields, "Avatar2"))) return Deny("queue.claim", "Avatar2 must be 0..7");
  // The game must be set by this same commit and must not have existed before, so a claim cannot
  // send the waiting player to an old game. The key is tested for presence and form before it is
  // relied on.
  auto key = GetString(now.fields, "GameID");
  const std::string game = "games/" + key.value_or("");
  auto created = all.find(game);
  if (!key || !protocol::ValidId(*key) || created == all.end() || !created->second.set || Before(before, game).doc.exists)
    return Deny("queue.claim", "GameID must name a game created in the same commit");
  // Safe to look up only after the test above has shown that the commit writes this game.
  // Player2ID is left to CheckGameCreate, which sees the same commit from the game's side.
  if (GetString(after.at(game).doc.fields, "Player1ID") != id)
    return Deny("queue.claim", "the entry is claimed for a game its owner plays in");
  return std::nullopt;
}

std::optional<Refusal> CheckGameCreate(const CommitRequest& request, const std::string& path, const DocMap& before,
                                       const DocMap& after) {
  // The other half of the join. It searches the after map for another user's entry that now
  // carries this key with Match true, then keeps that entry as it was before the commit, so that
  // the owner is taken from the stored data and not from what the caller wrote.
  const std::string key(protocol::IdOf(path));
  // The claim that goes with it: an entry of this commit whose GameID becomes this key.
  const Document* entry = nullptr;
  for (const auto& [other, state] : after)
    if (protocol::CollectionOf(other) == kQueue && protocol::IdOf(other) != request.uid &&
        GetString(state.doc.fields, "GameID") == key && GetBool(state.doc.fields, "Match") == true)
      entry = &Before(before, other).doc;
  // An entry that did not exist earlier is no waiting player, so it cannot justify a game.
  if (!entry || !entry->exists) return Deny("game.create", "a game is created only by the join that claims its entry");
  const Document& game = after.at(path).doc;
  static const std::set<std::string> kFields{"Player1ID", "Player2ID", "GameID", "Estado", "Timestamp", "EP1", "EP2"};
  for (const auto& [name, value] : game.fields)
    if (!kFields.count(name)) return Deny("game.create", "unexpected field " + name);
  // Player1ID has to agree with both the entry's PlayerID field and the id in its path.
  if (GetString(game.fields, "Player1ID") != GetString(entry->fields, "PlayerID") ||
      GetString(game.fields, "Player1ID") != std::string(protocol::IdOf(entry->path)))
    return Deny("game.create", "Player1ID must be the entry's owner");
  if (GetString(game.fields, "Player2ID") != request.uid) return Deny("game.create", "Player2ID must be the caller");
  if (GetString(game.fields, "GameID") != key) return Deny("game.create", "GameID must be the document's key");
  // A missing field is refused too. CheckGameUpdate counts on Estado starting at 0, the state from
  // which the board is awaited.
  for (const char* name : {"Estado", "EP1", "EP2"})
    if (GetInt(game.fields, name) != 0) return Deny("game.create", std::string(name) + " must be 0");
  return std::nullopt;
}

// The server's note of a game: the dealt board, the pairs found so far (each with its
// finder) and whose turn it is. That is all the rules need of the past, so the note stays
// small however long a match runs; the board model replays it.
struct MatchNote {
  std::string board;
  // Moves in the text they were sent in, oldest first. Misses are not kept, because once turned
  // back they leave nothing on the board but a change of turn.
  std::vector<std::string> pairs;
  // Player 1 is number 0 and player 2 is number 1. After a pair it stays as it is, since the
  // finder goes on.
  int turn = 0;

  static MatchNote Read(const std::string& hidden) {
    MatchNote note;
    // Text that is not a JSON object gives a note without a board, which Replay then turns into no
    // model at all.
    auto j = nlohmann::json::parse(hidden, nullptr, false);
    if (!j.is_object()) return note;
    note.board = j.value("board", "");
    note.turn = j.value("turn", 0);
    if (auto it = j.find("pairs"); it != j.end() && it->is_array())
      for (const auto& m : *it)
        if (m.is_string()) note.pairs.push_back(m.get<std::string>());
    return note;
  }
  std::string Text() const { return nlohmann::json{{"board", board}, {"pairs", pairs}, {"turn", turn}}.dump(); }

  // The board as both phones have it now, waiting for the next move.
  std::optional<ModeloTablero> Replay() const {
    // The deal is checked again here, since the loops below index T by F and C.
    auto dealt = protocol::DecodeDatosJuego(board);
    if (!dealt || dealt->F <= 0 || dealt->C <= 0 || dealt->T.size() != std::size_t(dealt->F * dealt->C))
      return std::nullopt;
    CodeGrid grid(dealt->C, dealt->F);
    // T runs down the columns: with F = 5, k = 7 lands at column 7 / 5 = 1, row 7 % 5 = 2. Grid
    // coordinates are column first, while moves name the row first.
    for (int k = 0; k < dealt->F * dealt->C; ++k) grid(k / dealt->F, k % dealt->F) = dealt->T[std::size_t(k)];
    ModeloTablero model(grid, 2);
    for (const auto& text : pairs) {
      // The turns that misses and passes used up were not recorded, so the turn is passed on until
      // the finder of this pair holds it. That ends because CheckMove stores only moves whose
      // Jugador equals the sender, 0 or 1.
      auto move = protocol::DecodeJugada(text);
      if (!move) continue;
      while (model.jugadorActual() != move->Jugador) model.PasarTurno();
      model.Jugar(move->F1, move->C1, move->F2, move->C2);
    }
    while (model.jugadorActual() != turn) model.PasarTurno();
    return model;
  }
};

// The board model of a game kept between its moves, waiting for the next one, and the note it
// stands for: a move is checked against it without reading the note back and replaying it.
struct MatchState : RulesState {
  MatchState(std::string text, MatchNote parsed, ModeloTablero board)
      : note(std::move(text)), match(std::move(parsed)), model(std::move(board)) {}
  // The exact hidden text this state was built from. CheckMove compares it with the document's
  // note, and a state that no longer matches is ignored.
  std::string note;
  MatchNote match;
  ModeloTablero model;
};

// Writes note and state as a pair; hidden is assigned first because the state copies it. The state
// is const since copies of a StoredDoc may share it: nobody may play on the kept model itself.
void Keep(StoredDoc& next, MatchNote note, ModeloTablero model) {
  next.hidden = note.Text();
  next.state = std::make_shared<const MatchState>(next.hidden, std::move(note), std::move(model));
}

// A move update against the board as the server follows it; records it in the note.
std::optional<Refusal> CheckMove(StoredDoc& next, int sender, EstadoPartida estado) {
  // Works on copies, so a refused move leaves the kept state as it was. Without a state of the
  // right type and text the note is replayed, which is slower but leads to the same position.
  MatchNote note;
  std::optional<ModeloTablero> model;
  if (auto known = std::dynamic_pointer_cast<const MatchState>(next.state); known && known->note == next.hidden) {
    note = known->match;
    model = known->model;
  } else {
    note = MatchNote::Read(next.hidden);
    model = note.Replay();
  }
  if (!model) return Deny("match.turn", "no board has been dealt");
  // Once all pairs are found no further move or pass is taken, even if Estado was left at 2.
  if (model->Completo()) return Deny("match.final", "the board is complete");
  if (model->jugadorActual() != sender) return Deny("match.turn", "it is not the sender's turn");
  const auto text = GetString(next.doc.fields, "Jugada").value_or("");
  const auto turno = GetInt(next.doc.fields, "Turno");
  // No move text means that the sender's time ran out. The board stays as it is and only the turn
  // goes over: 0 passes to 1, and 1 to 0.
  if (text.empty()) {
    if (estado != EstadoPartida::EnJuego) return Deny("match.state", "a turn that ran out leaves Estado at 2");
    if (turno && *turno != 1 - sender) return Deny("match.turn", "a turn that ran out passes to the other player");
    note.turn = 1 - sender;
    while (model->jugadorActual() != note.turn) model->PasarTurno();
    Keep(next, std::move(note), std::move(*model));
    return std::nullopt;
  }
  auto move = protocol::DecodeJugada(text);
  if (!move) return Deny("match.move", "Jugada is not a move");
  if (move->Jugador != sender) return Deny("match.turn", "Jugador must be the sender's number");
  // The bounds are tested before HayCarta, and both cells before Carta reads them below; changing
  // the order would ask the model about cells that do not exist.
  for (auto [f, c] : {std::pair{move->F1, move->C1}, std::pair{move->F2, move->C2}})
    if (f < 0 || c < 0 || f >= model->filas() || c >= model->columnas() || !model->HayCarta(f, c))
      return Deny("match.cell", "a move names cells inside the board");
  if (move->F1 == move->F2 && move->C1 == move->C2) return Deny("match.cell", "a move names two distinct cells");
  if (model->Carta(move->F1, move->C1).matchFound || model->Carta(move->F2, move->C2).matchFound)
    return Deny("match.cell", "a matched card is not played again");
  // The server works out the result from its own deal. Par is only compared with it, so a client
  // cannot claim a pair that is not there.
  const bool pair = model->Carta(move->F1, move->C1).codigo == model->Carta(move->F2, move->C2).codigo;
  if (move->Par != (pair ? 1 : 0)) return Deny("match.pair", "Par must say what the dealt board says of the two cells");
  const Jugada played = model->Jugar(move->F1, move->C1, move->F2, move->C2);
  if (played.tipo == TipoJugada::Ninguna) return Deny("match.cell", "the board does not accept this move");
  // If player 1 (number 0) finds a pair, Turno must be 0; after a miss it must be 1.
  if (!turno || *turno != (pair ? sender : 1 - sender))
    return Deny("match.turn", "Turno must follow from the move: the mover after a pair, the other after a miss");
  if (estado == EstadoPartida::Completa && !model->Completo()) return Deny("match.complete", "Estado 4 only with the move that completes the board");
  if (!pair && estado != EstadoPartida::EnJuego) return Deny("match.state", "a miss leaves Estado at 2");
  // Only pairs enter the note. Jugador, the cells and Par in the text have all been checked by
  // now, which Replay depends on.
  if (pair) {
    note.pairs.push_back(text);
  } else {
    // As the replay leaves it: the miss turned back, the other player's turn.
    note.turn = 1 - sender;
    // Without this the kept model would still show the two open cards and differ from one rebuilt
    // from the note, where misses never occur.
    model->TerminarFallo();
    while (model->jugadorActual() != note.turn) model->PasarTurno();
  }
  // Reached only when every check has passed, so a refusal above leaves hidden and state
  // unchanged.
  Keep(next, std::move(note), std::move(*model));
  return std::nullopt;
}

// Values of the expected types and sizes: an honest move is about 50 characters, the largest
// board about 200.
constexpr std::size_t kMoveBytes = 128, kBoardBytes = 1024;

// Looks at type and size alone, for the names this update writes; whether a value fits the match
// is decided later. Turno may be a number or an id because moves carry a number and endings the
// other player's id. The size limits also bound what can end up in the hidden note.
std::optional<Refusal> CheckValues(const Fields& fields, const std::set<std::string>& written) {
  for (const auto& name : written) {
    if (name == "O" || name == "D") {
      if (!GetString(fields, name)) return Deny("game.value", name + " must be a user id");
    } else if (name == "Estado" || name == "EP1" || name == "EP2") {
      if (!GetInt(fields, name)) return Deny("game.value", name + " must be an integer");
    } else if (name == "Turno") {
      const auto text = GetString(fields, name);
      if (!GetInt(fields, name) && !(text && protocol::ValidId(*text)))
        return Deny("game.value", "Turno must be a player number or a user id");
    } else if (name == "Jugada") {
      const auto text = GetString(fields, name);
      if (!text || text->size() > kMoveBytes) return Deny("game.value", "Jugada must be a move of at most 128 characters");
    } else if (name == "Tablero") {
      const auto text = GetString(fields, name);
      if (!text || text->size() > kBoardBytes) return Deny("game.value", "Tablero must be a board of at most 1024 characters");
    }
  }
  return std::nullopt;
}

// The fields one step of the match writes, at most; anything else is not that step.
bool Within(const std::set<std::string>& written, std::initializer_list<const char*> allowed) {
  // Fewer names than allowed pass as well, so callers test the values they require separately.
  return std::all_of(written.begin(), written.end(), [&](const std::string& name) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; });
  });
}

// Checks run from general to specific: who writes, which fields, then the one step that the state
// before permits. after is not const because the board and the moves are recorded in the
// document's hidden note and state.
std::optional<Refusal> CheckGameUpdate(const Settings& settings, const CommitRequest& request, const std::string& path,
                                       const PathWrites& w, const DocMap& before, DocMap& after, protocol::Timestamp now) {
  const Document& old = Before(before, path).doc;
  StoredDoc& next = after.at(path);
  const auto p1 = GetString(old.fields, "Player1ID").value_or("");
  const auto p2 = GetString(old.fields, "Player2ID").value_or("");
  if (request.uid != p1 && request.uid != p2) return Deny("game.players", "only the game's two players update it");
  const std::string other = request.uid == p1 ? p2 : p1;
  static const std::set<std::string> kFields{"O", "D", "Turno", "Tablero", "Jugada", "Estado", "EP1", "EP2"};
  // changed compares values, written lists the names sent. Both are needed: changed catches
  // foreign fields that differ, written shows that a field belongs to this update and is not left
  // over from an earlier one.
  const auto changed = Changed(old.fields, next.doc.fields);
  for (const auto& name : changed)
    if (!kFields.count(name)) return Deny("game.fields", "a game update changes only O, D, Turno, Tablero, Jugada, Estado, EP1 and EP2");
  // Asks written, not changed: after a pair the same player moves again, and O is then sent with
  // the value it already had.
  if (!w.written.count("O") || GetString(next.doc.fields, "O") != request.uid)
    return Deny("game.sender", "O must be the caller");
  if (GetString(next.doc.fields, "D") != other) return Deny("game.sender", "D must be the other player");
  if (auto refusal = CheckValues(next.doc.fields, w.written)) return refusal;
  const bool fromP2 = request.uid == p2;
  // Player 2 may not name EP1, nor player 1 EP2, even with an unchanged value.
  if (w.written.count(fromP2 ? "EP1" : "EP2")) return Deny("game.side", "each player writes only its own side (EP1 or EP2)");

  // The state before the commit picks the rules, so a caller cannot choose them through the Estado
  // it sends.
  const auto estadoBefore = EstadoPartida(GetInt(old.fields, "Estado").value_or(0));
  const auto estadoValue = GetInt(next.doc.fields, "Estado");
  if (!estadoValue) return Deny("match.state", "Estado must be an integer");
  const auto estado = EstadoPartida(*estadoValue);
  if (protocol::EsFinal(estadoBefore)) return Deny("match.final", "the match is over");
  const bool moveWritten = w.written.count("Jugada") > 0;
  // The match goes 0 to 1 by player 2 with the board, 1 to 2 by player 1, then moves at 2 until it
  // ends with 4, 8 or 9. No step can be skipped or taken by the wrong player.
  switch (estadoBefore) {
    case EstadoPartida::Creada: {
      if (estado != EstadoPartida::TableroEnviado || !fromP2)
        return Deny("match.state", "the first update is player 2's board (Estado 1)");
      if (!changed.count("Tablero")) return Deny("match.board", "Estado 1 carries the board");
      if (!Within(w.written, {"O", "D", "Estado", "EP2", "Tablero"}) || GetInt(next.doc.fields, "EP2") != 1)
        return Deny("match.step", "the board's update writes O, D, Estado 1, EP2 1 and Tablero");
      auto text = GetString(next.doc.fields, "Tablero");
      if (!text) return Deny("match.board", "Tablero must be a string");
      if (auto refusal = CheckBoard(*text)) return refusal;
      // A fresh note: no pairs, and turn 0 for player 1. Clearing the state makes the first move
      // build its model from this note.
      next.hidden = MatchNote{*text, {}, 0}.Text();
      next.state = nullptr;
      return std::nullopt;
    }
    case EstadoPartida::TableroEnviado:
      if (estado != EstadoPartida::EnJuego || fromP2) return Deny("match.state", "player 1 starts the match (Estado 2)");
      // Turno 0 agrees with the turn 0 put in the note with the board, so the note needs no change
      // here.
      if (!Within(w.written, {"O", "D", "Turno", "Estado", "EP1"}) || GetInt(next.doc.fields, "Turno") != 0 ||
          GetInt(next.doc.fields, "EP1") != 1)
        return Deny("match.step", "the start writes O, D, Turno 0, Estado 2 and EP1 1");
      return std::nullopt;
    case EstadoPartida::EnJuego:
      break;
    default:
      return Deny("match.state", "the game is in no state a match passes through");
  }
  if (estado != EstadoPartida::EnJuego && estado != EstadoPartida::Completa && estado != EstadoPartida::Ausente &&
      estado != EstadoPartida::Abandono)
    return Deny("match.state", "a running match goes on (2) or ends (4, 8, 9)");
  if (changed.count("Tablero")) return Deny("match.board", "the board is sent once, by player 2");
  // Endings return before CheckMove and may come from either player, whoever's turn it is.
  if (estado == EstadoPartida::Ausente || estado == EstadoPartida::Abandono) {
    // An ending: the absent claim or the leave, addressed to the other player.
    if (!Within(w.written, {"O", "D", "Turno", "Estado"}) || GetString(next.doc.fields, "Turno") != other)
      return Deny("match.step", "an ending writes O, D, Turno (the other player's id) and Estado 8 or 9");
    // Silence is counted from the document's last update. With absentMicros at 30'000'000, a claim
    // 29 seconds after it is refused and one at 30 seconds is accepted. Leaving (9) needs no wait.
    if (estado == EstadoPartida::Ausente && now.micros - old.updated.micros < settings.absentMicros)
      return Deny("match.absent", "the other player is declared gone only after " +
                                      std::to_string(settings.absentMicros / 1'000'000) + " s of silence");
    return std::nullopt;
  }
  // A move or a pass; anything less would only touch the game (and its silence clock).
  if (!moveWritten || !w.written.count("Turno") || !GetInt(next.doc.fields, "Turno") ||
      !Within(w.written, {"O", "D", "Turno", "Jugada", "Estado"}))
    return Deny("match.step", "an update of a running match carries a move or a pass (Jugada and Turno), or an ending");
  // Jugada and Turno are known to be part of this update, so CheckMove cannot judge a move left in
  // the document by an earlier one. The sender is passed as its number, 0 or 1.
  return CheckMove(next, fromP2 ? 1 : 0, estado);
}

}  // namespace

std::optional<Refusal> CheckGet(const std::string& uid, const Document& doc) {
  const auto collection = protocol::CollectionOf(doc.path);
  if (collection == kQueue) return std::nullopt;
  // A game that does not exist gets the same refusal as someone else's, so the answer does not
  // reveal which keys are in use.
  if (collection == kGames) {
    if (doc.exists && (GetString(doc.fields, "Player1ID") == uid || GetString(doc.fields, "Player2ID") == uid))
      return std::nullopt;
    return Deny("game.players", "only the game's two players read it");
  }
  if (collection == privatematch::kCollection) return privatematch::CheckGet(uid, doc);
  return Deny("collection.unknown", "no such collection");
}

std::optional<Refusal> CheckListen(const std::string& uid, const Document& doc) {
  // Narrower than a single read: any user may get a queue entry, but only its owner may follow it.
  if (protocol::CollectionOf(doc.path) == kQueue && protocol::IdOf(doc.path) != uid)
    return Deny("queue.listen", "only its owner listens to a queue entry");
  return CheckGet(uid, doc);
}

std::optional<Refusal> CheckQuery(const std::string&, const protocol::Request& query) {
  // Games cannot be listed at all; a player reaches one only by its key.
  if (query.collection != kQueue) return Deny("query.scope", "only the queue is queried");
  return std::nullopt;
}

std::optional<Refusal> CheckReads(const CommitRequest& request, const DocMap& before) {
  for (const auto& read : request.reads) {
    const auto& known = Before(before, read.path).doc;
    // If nothing is known at the path, an empty Document with that path is made up so that
    // CheckGet can still tell the collection. Reading a missing queue entry is allowed this way,
    // while a missing game is refused.
    if (auto refusal = CheckGet(request.uid, known.path.empty() ? Document{read.path, false, 0, {}, {}} : known))
      return refusal;
  }
  return std::nullopt;
}

// Expects before and after to describe the same commit, already applied in after. On refusal after
// may hold a new note for a path checked earlier in the loop, so it must then be thrown away and
// not stored.
std::optional<Refusal> CheckCommit(const Settings& settings, const CommitRequest& request, const DocMap& before,
                                   DocMap& after, protocol::Timestamp now) {
  const auto writes = WritesByPath(request);
  // Reads come first: a commit must not use a document that its sender could not have fetched
  // directly.
  if (auto refusal = CheckReads(request, before)) return refusal;
  // A join claims one entry: every claim beyond it would be a player kept from its match.
  const auto claims = std::count_if(writes.begin(), writes.end(), [&](const auto& entry) {
    return protocol::CollectionOf(entry.first) == kQueue && protocol::IdOf(entry.first) != request.uid;
  });
  if (claims > 1) return Deny("queue.claim", "a join claims exactly one waiting entry");
  // Paths come in map order, so in a join "games/..." is checked ahead of "matchmaking/...". That
  // is harmless, because each side looks the other up in the full maps and does not wait for its
  // verdict.
  for (const auto& [path, w] : writes) {
    const auto collection = protocol::CollectionOf(path);
    if (collection == kQueue) {
      if (auto refusal = CheckQueueWrite(request, path, w, before, after, writes)) return refusal;
    } else if (collection == kGames) {
      const Document& old = Before(before, path).doc;
      // Stands before the look at old.exists, so a delete is refused for a missing game as well.
      if (w.del) return Deny("game.no_delete", "nobody deletes a game");
      if (w.set && old.exists) return Deny("game.create", "a game is created under a new key");
      if (!old.exists) {
        // Only a pure update gets past here; a set of the same path in this commit still has to
        // satisfy CheckGameCreate.
        if (w.update && !w.set) continue;  // the update fails as not found
        if (auto refusal = CheckGameCreate(request, path, before, after)) return refusal;
      } else if (auto refusal = CheckGameUpdate(settings, request, path, w, before, after, now)) {
        return refusal;
      }
    } else if (collection == privatematch::kCollection) {
      // Written only by the server's own private-match transactions.
      return privatematch::NoSuchMatch();
    } else {
      return Deny("collection.unknown", "no such collection");
    }
  }
  return std::nullopt;
}

}  // namespace memoria::server::rules
