#pragma once

#include <string>
#include <vector>

// The protocol compiler run as a child process, for cross-checks of the
// generated code against the schema files.
struct ProtocRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs protoc with the two schema directories on its proto path, the given
// arguments, and `input` on its standard input.
ProtocRun runProtoc(const std::vector<std::string>& args, const std::string& input);

// protoc --decode=<type> <schema file>; the file is found on the proto path.
ProtocRun protocDecode(const std::string& fullType, const std::string& schemaFile, const std::string& bytes);
// protoc --encode=<type> <schema file> on a text-format message.
ProtocRun protocEncode(const std::string& fullType, const std::string& schemaFile, const std::string& text);
