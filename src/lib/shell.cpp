/*
 * Brings the application up and ties its start and end to the local server. run_with registers the
 * handlers, has the configuration built on a thread of its own, builds the application from it and
 * enters the event loop. setup publishes the LocalServerState that on_run_event later uses to stop
 * the server.
 */
#include "shell.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>

#include "context.hpp"
#include "dispatch.hpp"
#include "downloads.hpp"
#include "local_server.hpp"

namespace zelko::shell {

using framework::AppContext;
using framework::AppHandle;

namespace {

struct ContextThread {
  const std::function<AppContext()>* build;
  std::optional<AppContext> result;
};

void* context_thread_main(void* data) {
  auto* job = static_cast<ContextThread*>(data);
  // An exception leaving a thread's function would end the process through std::terminate; an
  // empty result carries the failure to run_with instead.
  try {
    job->result = (*job->build)();
  } catch (...) {
    job->result.reset();  // reported by run
  }
  return nullptr;
}

}  // namespace

int run() { return run_with(build_app_context); }

int run_with(const std::function<AppContext()>& build_context) {
  framework::AppBuilder builder;
  builder.invoke_handler(invoke_handler);
  builder.setup(setup);
  builder.on_download(on_download);

  ContextThread job{&build_context, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (created != 0) {
    std::fprintf(stderr, "zelko-caisse : impossible de créer le fil de configuration\n");
    return kStartupFailureExit;
  }
  // The thread writes into job, which lives on this stack without a lock, so it must have ended
  // before job is read or destroyed.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "zelko-caisse : la configuration générée a échoué pendant sa création\n");
    return kStartupFailureExit;
  }

  std::optional<framework::App> app;
  try {
    app.emplace(builder.build(std::move(*job.result)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelko-caisse : impossible de construire l'application : %s\n", e.what());
    return kStartupFailureExit;
  }
  return app->run(on_run_event);
}

void setup(const AppHandle& app) {
  // Managed before the thread starts: run_startup_sequence looks the state up and starts no server
  // when it finds none.
  app.manage(std::make_shared<LocalServerState>());
  try {
    std::thread(run_startup_sequence, app).detach();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelko-caisse : impossible de lancer le fil de démarrage : %s\n", e.what());
    std::exit(kStartupFailureExit);
  }
}

void on_run_event(const AppHandle& app, const framework::RunEvent& event) {
  if (event.kind != framework::RunEventKind::exit) return;
  // The temporary shared_ptr keeps the state alive until the call returns.
  stop_at_exit(app.state<LocalServerState>().get());
}

}  // namespace zelko::shell
