#pragma once
// Listeners of single documents. A new listener is registered before its first state is read,
// so no change can fall between the read and the registration: changes that arrive meanwhile
// wait, and the ones newer than the first state follow it. Every change reaches every
// listener of its path, in commit order, one snapshot per change.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/Document.h"

namespace memoria::server {

class ListenerHub {
 public:
  using Clock = std::chrono::steady_clock;
  // Called with each snapshot's document as text (protocol::EncodeDocument), under the
  // listener's own lock: it must only queue it. The text is shared by every listener of the
  // change, and is never changed.
  using Text = std::shared_ptr<const std::string>;
  using Deliver = std::function<void(const Text& documentJson, Clock::time_point committedAt)>;

  class Listener {
   public:
    // Hands over the first state and everything newer that waited for it.
    void Activate(const protocol::Document& first);

   private:
    friend class ListenerHub;
    std::mutex mutex_;
    Deliver deliver_;
    bool active_ = false;
    bool removed_ = false;
    std::int64_t lastVersion_ = -1;
    struct Change {
      std::int64_t version;
      Text json;
      Clock::time_point at;
    };
    std::vector<Change> waiting_;
    void Offer(const Change& change);
  };

  std::shared_ptr<Listener> Add(const std::string& path, Deliver deliver);
  void Remove(const std::string& path, const std::shared_ptr<Listener>& listener);
  // A committed change, in commit order, as its document's text (protocol::EncodeDocument):
  // the one text goes to all its listeners.
  void Publish(const std::string& path, std::int64_t version, Text documentJson,
               Clock::time_point committedAt = Clock::now());
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<Listener>>> byPath_;
};

}  // namespace memoria::server
