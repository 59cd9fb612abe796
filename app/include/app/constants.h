// The service settings compiled into the program. The deployment values come from the build
// (see app/CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

#include "app/deployment_values.h"

// The service's static X25519 public key, Base64.
inline const std::string serviceKeyBase64 = HARLUNE_DEPLOY_SERVICE_KEY_BASE64;
inline const std::string rpcAccessUrl = "udp://" HARLUNE_DEPLOY_RPC_ACCESS_HOST ":443";
inline const std::string tunnelAccessUrl = "udp://" HARLUNE_DEPLOY_TUNNEL_ACCESS_HOST ":443";
// The RPC access endpoint's host name: the section of the cluster-region request.
inline const std::string rpcAccessHost = HARLUNE_DEPLOY_RPC_ACCESS_HOST;
inline const std::string appKey = "jlofxfw";
// The service's web site (scheme and host): pricing, privacy, terms and account pages.
inline const std::string webSiteUrl = HARLUNE_DEPLOY_WEB_SITE;
// The version the program shows, and the number compared with the service's minimum version.
inline const char appVersionText[] = "3.0.1";
constexpr int appVersionNumber = 301;
// Names the single-instance mutex: one running program per computer.
inline const wchar_t singleInstanceMutexName[] = L"" HARLUNE_DEPLOY_SINGLE_INSTANCE_NAME;
// The RPC access servers that replace whatever the address cache holds for the endpoint.
inline const std::vector<std::string> fixedRpcServerUrls = {HARLUNE_DEPLOY_RPC_SERVER_URLS};

// 16 printable ASCII characters: the AES-128 key of the configuration file.
extern const char configCipherKey[];
