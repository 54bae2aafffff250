/*
 * Makes one blocking HTTP request per HttpCall through a libcurl that is opened at run time.
 * LoadCurl fills a table of function pointers once, and every call goes through that table with a
 * handle of its own, while Append gathers the answer into the reply's body. A failed transfer
 * leaves status 0 and an error text; an HTTP status such as 404 is still an answer, with the error
 * empty.
 */
#include "platform/remote/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace memoria {

namespace {
// libcurl calls this for each piece of the answer. Returning fewer bytes than were offered makes
// it abort the transfer, so an oversized answer ends as an error while the pieces already stored
// stay in the body.
std::size_t Append(char* data, std::size_t size, std::size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  // Answers of our server are small; a runaway one is cut off.
  if (text->size() + size * count > 64 * 1024 * 1024) return 0;
  text->append(data, size * count);
  return size * count;
}

// libcurl and the TLS, Kerberos, LDAP and SSH libraries behind it are loaded the first time a
// call is made: a game that never meets a server does not hold their pages (megabytes).
struct Curl {
  bool loaded = false;
  std::string error;
  // decltype takes each signature from curl's header, so calls are type-checked without linking to
  // the library.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

const Curl& LoadCurl() {
  // A static local is initialised once even when several threads arrive together; the others wait.
  // A failed load is kept too, so later calls report the same error without retrying.
  static const Curl curl = [] {
    Curl c;
    // The library is never closed, because the stored pointers are used for the rest of the
    // process.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      c.error = std::string("libcurl could not be loaded: ") + (why ? why : "?");
      return c;
    }
    const auto bind = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(library, name));
      return f != nullptr;
    };
    // The chain stops at the first missing symbol, and global_init runs only once all of them are
    // bound.
    c.loaded = bind(c.global_init, "curl_global_init") && bind(c.easy_init, "curl_easy_init") &&
               bind(c.easy_setopt, "curl_easy_setopt") && bind(c.easy_perform, "curl_easy_perform") &&
               bind(c.easy_getinfo, "curl_easy_getinfo") && bind(c.easy_strerror, "curl_easy_strerror") &&
               bind(c.easy_cleanup, "curl_easy_cleanup") && bind(c.slist_append, "curl_slist_append") &&
               bind(c.slist_free_all, "curl_slist_free_all");
    if (!c.loaded) c.error = "libcurl lacks a function this client needs";
    else c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return curl;
}
}  // namespace

HttpReply HttpCall(const std::string& url, const std::string& token, const std::string& body,
                   std::chrono::milliseconds timeout, bool post) {
  HttpReply reply;
  const Curl& lib = LoadCurl();
  if (!lib.loaded) {
    reply.error = lib.error;
    return reply;
  }
  CURL* curl = lib.easy_init();
  if (!curl) {
    reply.error = "curl unavailable";
    return reply;
  }
  curl_slist* headers = nullptr;
  const std::string auth = "Authorization: Bearer " + token;
  if (!token.empty()) headers = lib.slist_append(headers, auth.c_str());
  // With `post` set, an empty body is still sent as a POST.
  if (!body.empty() || post) {
    headers = lib.slist_append(headers, "Content-Type: application/json");
    lib.easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so `body` has to stay alive until easy_perform returns. The
    // explicit size below lets the body hold zero bytes.
    lib.easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // Keeps libcurl from using signals for time-outs, which is unsuitable when worker threads make
  // the calls.
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  const CURLcode code = lib.easy_perform(curl);
  if (code == CURLE_OK)
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  else
    reply.error = lib.easy_strerror(code);
  // The handle refers to this list during the transfer, so it is freed only afterwards; with no
  // headers it is null, which is accepted.
  lib.slist_free_all(headers);
  lib.easy_cleanup(curl);
  return reply;
}

}  // namespace memoria
