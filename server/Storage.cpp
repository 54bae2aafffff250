#include "server/Storage.h"

#include <chrono>
#include <set>

namespace memoria::server {

using protocol::ErrorCode;

std::vector<std::string> PathsOf(const CommitRequest& request) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const auto& read : request.reads)
    if (seen.insert(read.path).second) paths.push_back(read.path);
  for (const auto& write : request.writes)
    if (seen.insert(write.path).second) paths.push_back(write.path);
  return paths;
}

void IStorage::CommitAsync(CommitRequest request, CommitCheck check, CommitDone done) {
  CommitOutcome outcome;
  std::exception_ptr error;
  try {
    outcome = Commit(request, check);
  } catch (...) {
    error = std::current_exception();
  }
  done(std::move(outcome), error);
}

protocol::Timestamp Now() {
  return {std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count()};
}

std::variant<DocMap, Refusal> PlanCommit(const CommitRequest& request, const DocMap& before, protocol::Timestamp now,
                                         const CommitCheck& check) {
  for (const auto& read : request.reads) {
    auto it = before.find(read.path);
    const std::int64_t current = it == before.end() ? 0 : it->second.doc.version;
    if (current != read.version)
      return Refusal{ErrorCode::Conflict, "", read.path + " changed since it was read"};
  }
  DocMap after;
  for (const auto& write : request.writes) {
    auto it = after.find(write.path);
    if (it == after.end()) {
      auto old = before.find(write.path);
      StoredDoc start = old != before.end() ? old->second : StoredDoc{Document{write.path, false, 0, {}, {}}, "", nullptr};
      start.doc.version += 1;
      it = after.emplace(write.path, std::move(start)).first;
    }
    auto next = protocol::ApplyWrite(it->second.doc, write, now);
    if (!next) return Refusal{ErrorCode::NotFound, "", write.path + " does not exist"};
    it->second.doc = std::move(*next);
  }
  if (check)
    if (auto refusal = check(request, before, after)) return *refusal;
  return after;
}

}  // namespace memoria::server
