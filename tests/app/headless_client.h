// Drives the application core the way its windows do, without them: a hidden window on the
// calling thread (the UI thread) receives the library's messages 0x401-0x403, and every step
// pumps that thread's messages until its answer has arrived.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace headless {

struct RpcOutcome {
  bool answered = false;
  bool succeeded = false;
  int code = 0;       // OnRpcFail's code
  std::string reply;  // OnRpcSuccess's bytes
};

struct TunnelLogin {
  bool arrived = false;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class HeadlessClient {
 public:
  // Makes the hidden window and publishes it as the main window.
  HeadlessClient();
  // Clears the published handle and destroys the window.
  ~HeadlessClient();
  HeadlessClient(const HeadlessClient&) = delete;
  HeadlessClient& operator=(const HeadlessClient&) = delete;

  // Serves the thread's messages until `done` holds or the time is up; true when it held.
  bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

  // One service call through the RPC proxy, answered through 0x401 or 0x402.
  RpcOutcome call(const std::string& method, const std::string& request, DWORD timeoutMs = 15000);

  // "signup.LoginByEmail"; on success the user is stored and handed to the library.
  bool signInByEmail(const std::string& email, const std::string& password, std::string* why);
  // "allot.GetClusterRegions"; the clusters and their server URLs go into the state.
  bool fetchClusters(std::string* why);
  // The selected cluster's servers, else the first cluster's.
  std::vector<std::string> chosenClusterServers() const;

  // Starts the tunnel and waits for 0x403. A refused login stops the tunnel again, as the
  // main window does.
  bool connect(const std::vector<std::string>& servers, DWORD timeoutMs, std::string* why);
  void disconnect();

  TunnelLogin lastLogin() const { return *login_; }
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  std::shared_ptr<TunnelLogin> login_ = std::make_shared<TunnelLogin>();
};

}  // namespace headless
