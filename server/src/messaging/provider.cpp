/*
 * Decides which address the messaging provider is reached at and performs the HTTP POSTs to it
 * with libcurl. configure settles the base address once and derives from it whether plain http is
 * in use. api_base hands out that address, and call_provider restricts the call to the matching
 * scheme. Both values sit behind one mutex, because requests may read them from several threads. A
 * call reports failure in its answer, not by an exception or an error result.
 */
#include "messaging/provider.hpp"

#include <curl/curl.h>

#include <iostream>
#include <memory>
#include <mutex>

namespace zelko::messaging {

const char* const kProviderBase = "https://graph.facebook.com/v21.0";

namespace {

std::mutex g_mutex;
std::string g_base = kProviderBase;
// Set together with g_base under the lock; true only when the base is the loopback one.
bool g_plain_http = false;

// curl_global_init must run once, before other curl use; call_once makes it harmless to ask again
// from configure and from each call.
void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Curl calls this for each piece of the answer. Returning fewer bytes than given makes it abort
// the transfer, so an answer above 65536 bytes ends as unreachable in call_provider, with its body
// cleared.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto& body = *static_cast<std::string*>(out);
  // A provider's answer is a few hundred bytes: a flood is cut, not kept.
  if (body.size() + size * count > 64 * 1024) return 0;
  body.append(data, size * count);
  return size * count;
}

}  // namespace

std::string provider_base(bool test_controls, std::string_view asked) {
  constexpr std::string_view loopback = "http://127.0.0.1:";
  if (!test_controls || !asked.starts_with(loopback)) return kProviderBase;
  std::size_t i = loopback.size(), digits = 0;
  while (i < asked.size() && asked[i] >= '0' && asked[i] <= '9') ++i, ++digits;
  if (digits == 0 || digits > 5 || (i < asked.size() && asked[i] != '/')) return kProviderBase;
  return std::string(asked);
}

void configure(const Settings& settings) {
  init_curl();
  std::lock_guard lock(g_mutex);
  g_base = provider_base(settings.test_controls, settings.whatsapp_api_base);
  g_plain_http = g_base != kProviderBase;
  if (!settings.whatsapp_api_base.empty() && !g_plain_http)
    std::cerr << "zelko-server : ZELKO_WHATSAPP_API_BASE ignorée (réservée aux tests, adresse http://127.0.0.1:…)\n";
}

std::string api_base() {
  std::lock_guard lock(g_mutex);
  return g_base;
}

ProviderAnswer call_provider(const ProviderCall& call, std::string_view token) {
  init_curl();
  bool plain_http = false;
  {
    // The flag is copied and the lock released at once: held through the transfer, it could block
    // other threads for up to 20 s.
    std::lock_guard lock(g_mutex);
    plain_http = g_plain_http;
  }
  ProviderAnswer answer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    answer.unreachable = true;
    return answer;
  }
  const std::string auth = "Authorization: Bearer " + std::string(token);
  const std::string type = "Content-Type: " + call.content_type;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, auth.c_str());
  headers = curl_slist_append(headers, type.c_str());
  headers = curl_slist_append(headers, "Accept: application/json");
  // Curl keeps only a pointer to this list, so it must outlive curl_easy_perform; the owner frees
  // it on either return.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(headers, curl_slist_free_all);

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  // A URL of the other scheme fails inside curl and is answered as unreachable.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, plain_http ? "http" : "https");
  // A redirect is not followed: its 3xx status is returned like another answer.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for its time-outs, which is unsuitable in a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 20000L);
  // The fake provider of the tests is on this machine: never through a proxy.
  if (plain_http) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // The body is not copied, so the call must stay alive until the transfer ends. Its size is given
  // apart, so zero bytes in it do not cut it short.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // No answer to read (name, connection, time-out, TLS): the service could not be reached.
    answer.unreachable = true;
    answer.body.clear();
    return answer;
  }
  // An HTTP error such as 400 also arrives here, since curl counts it as a completed transfer; the
  // caller must look at the status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace zelko::messaging
