/*
 * Links a job to a service process: requests go out through EngineServiceClient, and the service's
 * calls come back through Receiver. start creates the receiver, starts the client with it,
 * installs the loss handler and attaches the delegate last. The receiver's lock guards the
 * registered objects and the lost flag, m_lock guards m_exited; the two are not nested, and
 * neither is held while a registered object or handler runs. After exit or a lost service,
 * optimize and tickWithCancel return without sending.
 */
#include "jobs/EngineServiceProxy.h"

#include <thread>

#include "client/EngineServiceClient.h"

namespace sda {

namespace {

// A receiver let go of by everyone else while the reader thread calls it must not end on that
// thread: its end may end the connection, which waits for the reader thread.
template <typename T>
void releaseElsewhere(std::shared_ptr<T>& object)
{
    // A count of 1 means this pointer is the last owner. Moving it into a detached thread lets the
    // object end there; with other owners left, nothing needs to be done.
    if (object && object.use_count() == 1)
        std::thread([last = std::move(object)] {}).detach();
}

} // namespace

// Receives the service's calls on the client's reader thread and passes them to whatever
// source and progress receiver are registered at that moment.
class EngineServiceConnection::Receiver : public EngineServiceClient::Delegate {
public:
    void settingsWithFileType(int fileType, std::function<void(std::optional<SDEngineSettings>)> reply) override
    {
        std::shared_ptr<EngineSettingsSource> source = settingsSource();
        if (!source) {
            // The request is answered even without a source; dropping reply would leave it open.
            reply(std::nullopt);
            return;
        }
        source->settingsWithFileType(fileType, std::move(reply));
        releaseElsewhere(source);
    }
    void fillBar() override
    {
        withDelegate([](EngineProgressDelegate& d) { d.fillBar(); });
    }
    void setJobSize(uint64_t amount, bool isZip) override
    {
        withDelegate([&](EngineProgressDelegate& d) { d.setJobSize(amount, isZip); });
    }
    void updateProgressSize(uint64_t amount, bool isZip) override
    {
        withDelegate([&](EngineProgressDelegate& d) { d.updateProgressSize(amount, isZip); });
    }
    void completed(int state, int error, const SLDCOptimizationInfo& info) override
    {
        withDelegate([&](EngineProgressDelegate& d) { d.completedOptimization(state, error, info); });
    }
    template <typename Call>
    void withDelegate(const Call& call)
    {
        // The shared pointer keeps the receiver alive during the call even when its owner lets go
        // meanwhile. The lock is already released, so the receiver may register another delegate
        // from within the call.
        std::shared_ptr<EngineProgressDelegate> d = progressDelegate();
        if (!d)
            return;
        call(*d);
        releaseElsewhere(d);
    }
    void serviceLost() override
    {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            lost = true;
            // Taken out under the lock, so a second loss finds it empty, and called after the lock
            // is released: isValid takes the same lock, and a handler that calls it would
            // otherwise block.
            handler = std::move(invalidation);
            invalidation = nullptr;
        }
        if (handler)
            handler();
    }

    std::shared_ptr<EngineSettingsSource> settingsSource()
    {
        std::lock_guard<std::mutex> guard(lock);
        return source.lock();
    }
    std::shared_ptr<EngineProgressDelegate> progressDelegate()
    {
        std::lock_guard<std::mutex> guard(lock);
        return progress.lock();
    }

    std::mutex lock;
    // Held weakly: their owner (the task) holds the connection, and a receiver nobody holds
    // any more has nothing left to do.
    std::weak_ptr<EngineSettingsSource> source;
    std::weak_ptr<EngineProgressDelegate> progress;
    std::function<void()> invalidation;
    bool lost = false;
};

EngineServiceConnection::EngineServiceConnection() : m_receiver(std::make_unique<Receiver>()) { }

std::shared_ptr<EngineServiceConnection> EngineServiceConnection::start(const std::string& executable,
                                                                        std::string* error)
{
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<EngineServiceConnection> connection(new EngineServiceConnection());
    connection->m_client = EngineServiceClient::start(executable, *connection->m_receiver, error);
    if (!connection->m_client)
        return nullptr;
    // The connection's own handler runs once, whoever sets it later.
    std::weak_ptr<EngineServiceConnection> weak = connection;
    {
        std::lock_guard<std::mutex> guard(connection->m_receiver->lock);
        // A strong pointer here would form a ring from connection to receiver to handler and back,
        // which would keep the connection alive.
        connection->m_receiver->invalidation = [weak] {
            if (auto self = weak.lock()) {
                std::function<void()> handler;
                {
                    // Copied under m_lock but called outside it, since the handler may call exit
                    // or isValid, which take m_lock.
                    std::lock_guard<std::mutex> g(self->m_lock);
                    handler = self->invalidationHandler;
                }
                if (handler)
                    handler();
            }
        };
    }
    connection->m_client->attachDelegate();
    return connection;
}

EngineServiceConnection::~EngineServiceConnection()
{
    {
        // Released before the client goes: the reader thread takes this lock for its calls, so
        // joining it with the lock held could wait forever.
        std::lock_guard<std::mutex> guard(m_receiver->lock);
        m_receiver->invalidation = nullptr;
        m_receiver->source.reset();
        m_receiver->progress.reset();
    }
    // Ends the process when it is still running and joins the reader before the receiver goes.
    m_client.reset();
}

void EngineServiceConnection::setSettingsSource(std::shared_ptr<EngineSettingsSource> source)
{
    std::lock_guard<std::mutex> guard(m_receiver->lock);
    m_receiver->source = source;
}

void EngineServiceConnection::setProgressDelegate(std::shared_ptr<EngineProgressDelegate> delegate)
{
    std::lock_guard<std::mutex> guard(m_receiver->lock);
    m_receiver->progress = delegate;
}

std::optional<bool> EngineServiceConnection::optimize(const std::optional<QByteArray>& inputBookmark,
                                                      const std::optional<QByteArray>& inputPath,
                                                      const std::optional<QByteArray>& outputFile,
                                                      const std::optional<QByteArray>& outputFolderBookmark)
{
    if (!isValid())
        return std::nullopt;
    return m_client->optimize(inputBookmark, inputPath, outputFile, outputFolderBookmark);
}

bool EngineServiceConnection::tickWithCancel(bool cancel)
{
    if (!isValid())
        return false;
    return m_client->tickWithCancel(cancel);
}

void EngineServiceConnection::exit()
{
    {
        // The flag lets a second call return at once and makes isValid false before the service is
        // told to end. m_lock is given up first because the loss handler takes it too.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_exited)
            return;
        m_exited = true;
    }
    m_client->exit();
    // The registered objects are dropped after the client's exit, so calls that arrive during it
    // can still reach them.
    std::lock_guard<std::mutex> guard(m_receiver->lock);
    m_receiver->source.reset();
    m_receiver->progress.reset();
}

bool EngineServiceConnection::isValid() const
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_exited)
            return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_receiver->lock);
        if (m_receiver->lost)
            return false;
    }
    // The answer can be out of date by the time a request goes out, as the service may end in
    // between.
    return m_client->connected();
}

pid_t EngineServiceConnection::processId() const
{
    return m_client->pid();
}

} // namespace sda
