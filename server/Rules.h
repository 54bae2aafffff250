#pragma once
// The access and integrity rules of the queue and game documents, as plain functions of the
// caller, the request and the documents' states. Each refusal names its rule; a refused
// commit writes nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/Messages.h"
#include "server/Storage.h"

namespace memoria::server::rules {

struct Settings {
  // How long a game must stand still before a player may declare the other gone.
  std::int64_t absentMicros = 20'000'000;
};

// A get of `doc` (its current state) by `uid`.
std::optional<Refusal> CheckGet(const std::string& uid, const Document& doc);
// A listener on `doc` (its current state).
std::optional<Refusal> CheckListen(const std::string& uid, const Document& doc);
std::optional<Refusal> CheckQuery(const std::string& uid, const protocol::Request& query);
// May the caller name these documents in a commit's reads? Asked before their versions are
// compared, so that a caller who may not read a document learns nothing of it.
std::optional<Refusal> CheckReads(const CommitRequest& request, const DocMap& before);
// A commit, given every named document before it and the written ones after it; keeps the
// server's note of each game's board in `after`.
std::optional<Refusal> CheckCommit(const Settings& settings, const CommitRequest& request, const DocMap& before,
                                   DocMap& after, protocol::Timestamp now);

}  // namespace memoria::server::rules
