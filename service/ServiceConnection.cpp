#include "ServiceConnection.h"

#include <cstdio>
#include <unistd.h>

#include "foundation/TemporaryFolder.h"

void ServiceConnection::send(const sldcipc::Message& message)
{
    if (!m_channel.send(message)) {
        std::fprintf(stderr, "SDEngineService catch exception %s\n", "connection to the client lost");
        endProcess();
    }
}

void ServiceConnection::endProcess()
{
    // Work in progress ends with the process; its temporary files go first.
    sldcfoundation::TemporaryFolder::remove();
    std::fflush(stderr);
    std::fflush(stdout);
    ::_exit(0);
}
