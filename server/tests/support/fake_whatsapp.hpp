#pragma once

// A stand-in for the WhatsApp provider on 127.0.0.1, started by a test: it records each request
// and answers success, a chosen refusal, or after a chosen delay.

#include "support/server_process.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelko::test {

struct ProviderRequest {
  std::string path, authorization, content_type, body;
  // The parts of a multipart form: name → {file name, content}.
  std::map<std::string, std::pair<std::string, std::string>> parts;
};

class FakeWhatsApp {
 public:
  FakeWhatsApp() {
    server_.Post(R"(/.+/(media|messages))", [this](const httplib::Request& req, httplib::Response& res) {
      ProviderRequest r{
          req.path, req.get_header_value("Authorization"), req.get_header_value("Content-Type"), req.body, {}};
      for (const auto& [name, file] : req.files) r.parts[name] = {file.filename, file.content};
      int status = 200;
      std::string message;
      std::chrono::milliseconds delay{0};
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(r);
        status = status_;
        message = message_;
        delay = delay_;
      }
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      if (status != 200) {
        res.status = status;
        res.set_content(
            nlohmann::json({{"error", {{"message", message}, {"type", "OAuthException"}, {"code", 190}}}}).dump(),
            "application/json");
        return;
      }
      const auto n = std::to_string(++answered_);
      if (req.path.ends_with("/media"))
        res.set_content(nlohmann::json({{"id", "media-" + n}}).dump(), "application/json");
      else
        res.set_content(
            nlohmann::json({{"messaging_product", "whatsapp"}, {"messages", {{{"id", "wamid." + n}}}}}).dump(),
            "application/json");
    });
    // Bound before the thread starts: the port answers as soon as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeWhatsApp() { stop(); }
  FakeWhatsApp(const FakeWhatsApp&) = delete;
  FakeWhatsApp& operator=(const FakeWhatsApp&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v21.0"; }
  // Every answer from now on: a refusal with this status and reason.
  void refuse(int status, std::string message) {
    std::lock_guard lock(mutex_);
    status_ = status;
    message_ = std::move(message);
  }
  void hold(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
  }
  std::vector<ProviderRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Nothing listens on its port any more: a connection is refused.
  void stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  int port_ = 0;
  httplib::Server server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ProviderRequest> requests_;
  int status_ = 200;
  std::string message_;
  std::chrono::milliseconds delay_{0};
  std::atomic<int> answered_{0};
};

}  // namespace zelko::test
