// The service peer's fixed test key pair (X25519), made once with libsodium.
// The secret is in test_service_key.secret.b64 beside this file; clients in
// tests and the demo are pointed at this public key.
#pragma once

#include <cstdint>

namespace servicepeer {

constexpr char kTestServicePublicKeyBase64[] = "KBLGU54ZGobaDE7vtnqaPFxKcqkM2v2FyesLrwzpBRg=";

constexpr uint8_t kTestServicePublicKey[32] = {
    0x28, 0x12, 0xc6, 0x53, 0x9e, 0x19, 0x1a, 0x86,
    0xda, 0x0c, 0x4e, 0xef, 0xb6, 0x7a, 0x9a, 0x3c,
    0x5c, 0x4a, 0x72, 0xa9, 0x0c, 0xda, 0xfd, 0x85,
    0xc9, 0xeb, 0x0b, 0xaf, 0x0c, 0xe9, 0x05, 0x18,
};

}  // namespace servicepeer
