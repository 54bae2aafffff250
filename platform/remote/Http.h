#pragma once
// Small blocking HTTP calls to memoria-server (libcurl), for the remote clients' worker threads.
#include <chrono>
#include <string>

namespace memoria {

struct HttpReply {
  long status = 0;  // 0: no answer (no connection, time-out)
  std::string body;
  std::string error;
};

// `token` empty: no Authorization header. `body` non-empty: a POST of JSON.
HttpReply HttpCall(const std::string& url, const std::string& token, const std::string& body = "",
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000), bool post = false);

}  // namespace memoria
