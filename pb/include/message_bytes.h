#pragma once

#include <stdexcept>
#include <string>

#include <google/protobuf/message_lite.h>

// Serialises a message to its wire bytes without checking required fields: a
// request with a required field missing still goes out with the fields it has.
// The runtime's checked serialisers abort the process on such a message instead.
inline std::string serializeMessage(const google::protobuf::MessageLite& message)
{
    std::string bytes;
    // The only failure left is a message beyond the wire format's 2 GiB limit.
    if (!message.SerializePartialToString(&bytes))
        throw std::length_error("cannot serialise " + message.GetTypeName() + ": larger than 2 GiB");
    return bytes;
}
