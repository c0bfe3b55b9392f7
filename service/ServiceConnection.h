// The service's end of its one connection. Every send that fails means the client is gone:
// the process then ends, since nobody is left to report to.
#pragma once

#include "ipc/MessageChannel.h"

class ServiceConnection {
public:
    explicit ServiceConnection(int fd) : m_channel(fd) { }

    // Sends or ends the process with status 0 after logging why.
    void send(const sldcipc::Message& message);
    sldcipc::MessageChannel& channel() { return m_channel; }

    // Ends the process at once: work in progress ends with it and sends nothing.
    [[noreturn]] static void endProcess();

private:
    sldcipc::MessageChannel m_channel;
};
