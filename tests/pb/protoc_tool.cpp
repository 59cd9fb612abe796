/*
 * Runs protoc as a child process whose standard streams are temporary files, so neither side can
 * block on a full pipe. protocDecode and protocEncode locate the schema file and pass an option to
 * runProtoc, which writes the input, spawns, waits and reads both outputs back. Failures to set up
 * or start the run throw, while protoc's own errors come back in ProtocRun.
 */
#include "protoc_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// mkstemp creates the file and overwrites the X's in place, so the template must be a writable
// array.
std::string makeTempFile()
{
    char path[] = "/tmp/harlune-protoc-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    close(fd);
    return path;
}

void writeFile(const std::string& path, const std::string& data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // For an empty file this sets failbit on text, but str() still returns an empty string.
    text << file.rdbuf();
    return text.str();
}

// Temporary files removed when the run ends, whatever happens.
struct TempFiles {
    std::string in = makeTempFile();
    std::string out = makeTempFile();
    std::string err = makeTempFile();
    ~TempFiles()
    {
        unlink(in.c_str());
        unlink(out.c_str());
        unlink(err.c_str());
    }
};

// The first directory with a readable match wins.
std::string schemaPath(const std::string& schemaFile)
{
    static const char* const dirs[] = {HARLUNE_PB_SCHEMA_DIR, HARLUNE_KIVNET_SCHEMA_DIR};
    for (const char* dir : dirs) {
        std::string path = std::string(dir) + "/" + schemaFile;
        if (access(path.c_str(), R_OK) == 0)
            return path;
    }
    throw std::runtime_error("no schema file " + schemaFile);
}

}  // namespace

ProtocRun runProtoc(const std::vector<std::string>& args, const std::string& input)
{
    // Must outlive the reads at the end, since its destructor deletes the files.
    TempFiles files;
    writeFile(files.in, input);

    std::vector<std::string> argv = {HARLUNE_PROTOC,
                                     std::string("--proto_path=") + HARLUNE_PB_SCHEMA_DIR,
                                     std::string("--proto_path=") + HARLUNE_KIVNET_SCHEMA_DIR};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers refer into argv, which must not change from here on.
    for (std::string& arg : argv)
        cargv.push_back(arg.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, files.in.c_str(), O_RDONLY, 0);
    // No O_CREAT is needed, because makeTempFile has already created the file.
    posix_spawn_file_actions_addopen(&actions, 1, files.out.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, files.err.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = 0;
    // Does not search PATH, and returns the error number instead of setting errno.
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("cannot run " HARLUNE_PROTOC ": ") + std::strerror(rc));

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    ProtocRun run;
    // A child ended by a signal has no exit status and is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(files.out);
    run.err = readFile(files.err);
    return run;
}

ProtocRun protocDecode(const std::string& fullType, const std::string& schemaFile, const std::string& bytes)
{
    return runProtoc({"--decode=" + fullType, schemaPath(schemaFile)}, bytes);
}

ProtocRun protocEncode(const std::string& fullType, const std::string& schemaFile, const std::string& text)
{
    return runProtoc({"--encode=" + fullType, schemaPath(schemaFile)}, text);
}
