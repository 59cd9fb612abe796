#pragma once

#include <cstdint>
#include <string>

#include "allot.pb.h"
#include "imcommdata.pb.h"
#include "userdata.pb.h"

// Messages filled the way the client and the service fill them, shared by the
// byte-level tests and the cross-checks with protoc.

// The client description as the networking library fills it; set out of field
// order on purpose, since the wire order must not depend on it.
void fillClientInfo(com::kiv::im::proto::ClientInfo* info);

// An account status with all three required fields present.
void fillStatus(app::UserVPNStatusPB* status, int64_t uid, int64_t expire);

// A cluster with its two required strings present and one UDP server.
void fillCluster(app::AllotedCluster* cluster, const std::string& name, const std::string& ip, int32_t udpport);
