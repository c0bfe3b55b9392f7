#include "ServiceConnection.h"

#include <cstdio>
#include <unistd.h>

void ServiceConnection::send(const sldcipc::Message& message)
{
    if (!m_channel.send(message)) {
        std::fprintf(stderr, "SDEngineService catch exception %s\n", "connection to the client lost");
        endProcess();
    }
}

void ServiceConnection::endProcess()
{
    std::fflush(stderr);
    std::fflush(stdout);
    ::_exit(0);
}
