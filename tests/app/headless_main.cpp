// harlune-headless: the application core without windows, for scripts (the tunnel benchmark,
// manual runs in the test namespaces). Signs in, connects to the first cluster, prints
// "connected" and holds the tunnel until SIGINT or SIGTERM, then disconnects.
//
//   harlune-headless --state DIR --email ADDRESS --password TEXT
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <platform/process_heap.h>

#include "app/app_context.h"
#include "app/idle_heap_give_back.h"
#include "app/kivnet_facade.h"
#include "app/tunnel_controller.h"
#include "headless_client.h"

int main(int argc, char** argv) {
  std::string state, email, password;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--state") == 0) state = argv[i + 1];
    else if (std::strcmp(argv[i], "--email") == 0) email = argv[i + 1];
    else if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
  }
  if (state.empty() || email.empty() || password.empty() || argc % 2 != 1) {
    std::fprintf(stderr, "usage: harlune-headless --state DIR --email ADDRESS --password TEXT\n");
    return 2;
  }
  platform::useReturningProcessHeap();
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // After the mask: threads inherit it, so the stop signals stay pending for the loop below.
  if (!startIdleHeapGiveBack()) std::fprintf(stderr, "harlune-headless: cannot start the idle give-back\n");

  setExeDirectoryOverride(std::wstring(state.begin(), state.end()));
  headless::HeadlessClient client;
  TunnelController::getInstance().removeLeftRoutes();
  AppContext::getInstance().init();
  std::string why;
  if (!client.signInByEmail(email, password, &why) || !client.fetchClusters(&why) ||
      !client.connect(client.chosenClusterServers(), 20000, &why)) {
    std::fprintf(stderr, "harlune-headless: %s\n", why.c_str());
    KivNet::endKivNet();
    return 1;
  }
  std::printf("connected\n");
  std::fflush(stdout);
  client.pumpUntil(
      [&] {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
      },
      0xFFFFFFFF);
  client.disconnect();
  std::printf("disconnected\n");
  // No thread of the library runs on into the process's exit.
  KivNet::endKivNet();
  return 0;
}
