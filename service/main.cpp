// The engine service: hosts the engine for one client, which started it with one end of a
// socket pair on a known descriptor. Ends when the client sends exit or goes away.
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineService.h"
#include "FileAnalyzerCalls.h"
#include "foundation/TemporaryFolder.h"
#include "sldcengine/Trace.h"
#include "foundation/Traces.h"
#include "protocol/ServiceProtocol.h"

namespace {

bool isSocket(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int usage(FILE* to, int code)
{
    std::fprintf(to,
                 "usage: sldc-engine-service\n"
                 "Hosts the optimisation engine for the client that started it. The client passes one end\n"
                 "of a stream socket pair as descriptor %d and speaks length-prefixed CBOR messages on it.\n"
                 "Exit codes: 0 the client sent exit or went away; 64 wrong arguments; 69 descriptor %d is\n"
                 "not a socket. Settings keys: none (the client sends the engine settings per file type).\n",
                 sldcprotocol::kServiceDescriptor, sldcprotocol::kServiceDescriptor);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(stdout, 0);
    if (argc != 1)
        return usage(stderr, 64);
    if (!isSocket(sldcprotocol::kServiceDescriptor)) {
        std::fprintf(stderr, "sldc-engine-service: descriptor %d is not a socket; start it from its client\n",
                     sldcprotocol::kServiceDescriptor);
        return 69;
    }
    ::fcntl(sldcprotocol::kServiceDescriptor, F_SETFD, FD_CLOEXEC);
    // The client's standard output is its own report; anything a library prints goes with
    // the traces instead.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::signal(SIGPIPE, SIG_IGN);
    // Every temporary file of the engine, its libraries and its helper programs goes into a
    // folder of this process's own, so the service can remove them all when it ends however
    // its client left, and a later start can tell them from those of a running service.
    if (std::optional<std::string> folder = sldcfoundation::TemporaryFolder::path())
        ::setenv("TMPDIR", folder->c_str(), 1);
    // The engine's trace lines are for whoever asks for them; a user's run stays quiet.
    if (!sldcfoundation::tracesRequested())
        sldcengine::Trace::setSink(nullptr);
    ServiceConnection connection(sldcprotocol::kServiceDescriptor);
    FileAnalyzerCalls analyzer;
    EngineService service(connection, analyzer);
    service.run();
}
