// Window tests: one offscreen application per process, and presenters and a job that the
// tests answer in code.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <gtest/gtest.h>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "alerts/AlertPresenter.h"
#include "alerts/PanelPresenter.h"
#include "alerts/Workspace.h"
#include "TestSupport.h"
#include "main/OptimizationJob.h"

namespace sldctest {

inline QApplication& uiApp()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals.
    static int argc = 1;
    static char name[] = "sldc-ui-test";
    static char* argv[] = {name, nullptr};
    // Window tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built on the first call, after the platform variable is set, because the constructor reads
    // it. Later calls get the same object, which is never deleted.
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

// Writes a file whose first bytes are those of its type (by extension), padded to the size.
inline QString writeTypedFile(const std::string& path, size_t size)
{
    const QString ext = QString::fromStdString(path).section('.', -1).toLower();
    // Stays empty for an extension not listed below, and the file then holds only padding.
    std::string head;
    if (ext == "pdf")
        head = "%PDF-1.4\n";
    else if (ext == "png")
        head = std::string("\x89PNG\r\n\x1A\n", 8);
    else if (ext == "jpg" || ext == "jpeg")
        head = "\xFF\xD8\xFF\xE0";
    else if (ext.startsWith("doc") || ext.startsWith("ppt") || ext.startsWith("xls"))
        head = std::string("PK\x03\x04", 4);
    // The size is a minimum: a pdf of size 100 gets its 9 header bytes and 91 of padding, but one
    // of size 2 still gets all 9.
    if (head.size() < size)
        head += std::string(size - head.size(), 'x');
    writeFile(path, head);
    return QString::fromStdString(path);
}

// Previews are made on the pool's threads: they end before the test program returns, while
// the image plug-ins they use still exist.
class PreviewThreadsEnvironment : public ::testing::Environment {
public:
    // Without a time limit, this waits until the pool has no work left.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
};
// Being inline, the variable is one object however many sources include this header, so the
// environment is registered once. GoogleTest owns the environment and deletes it.
inline ::testing::Environment* const kPreviewThreads =
    ::testing::AddGlobalTestEnvironment(new PreviewThreadsEnvironment);

// A first member of a fixture whose other members are widgets.
struct UiApp {
    // Members are constructed in the order of declaration, and a QWidget needs an existing
    // QApplication.
    UiApp() { uiApp(); }
};

// Runs the event loop until the condition holds or the time is up.
inline bool processEventsUntil(const std::function<bool()>& done, int milliseconds = 3000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds without running
    // any events, and one fulfilled by the last pass still counts even if that pass used up the
    // time.
    while (!done()) {
        if (t.elapsed() > milliseconds)
            return false;
        // The 20 ms cap one pass over the pending events, so that a steady stream of them cannot
        // keep the time check from being reached.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Uses the full time whatever happens in it; with 0 no events are processed.
inline void processEventsFor(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Records every alert and answers with the next queued button index (the first button when none).
class FakeAlertPresenter : public sda::AlertPresenter {
public:
    // Constructing the fake installs it, and destruction leaves no presenter set; an earlier one
    // is not put back.
    FakeAlertPresenter() { sda::AlertPresenter::setCurrent(this); }
    ~FakeAlertPresenter() override { sda::AlertPresenter::setCurrent(nullptr); }
    int runModal(const sda::AlertSpec& alert, QWidget*) override
    {
        shown.push_back(alert);
        // No dialog is built to take the accessory over, so the fake deletes it. Tests must not
        // follow the accessory of a recorded alert.
        delete alert.accessory;
        return next();
    }
    void beginSheet(const sda::AlertSpec& alert, QWidget* window, std::function<void(int)> done) override
    {
        // Both kinds of alert go into this list but only sheets add a window, so after one modal
        // alert and one sheet there are two alerts and one window, and the indexes differ.
        shown.push_back(alert);
        sheetWindows.push_back(window);
        delete alert.accessory;
        // A held sheet takes nothing from the queued answers; its answer is the one given to
        // endSheet.
        if (holdSheets) {
            pendingSheets.push_back(std::move(done));
            return;
        }
        // The callback runs before beginSheet returns. Without a callback the queued answer stays
        // for the next alert.
        if (done)
            done(next());
    }
    // Ends the oldest held sheet with the button index.
    void endSheet(int answer)
    {
        if (pendingSheets.empty())
            return;
        // Taken off the queue before it is called, because the callback may begin another sheet
        // and so change the queue.
        auto done = std::move(pendingSheets.front());
        pendingSheets.pop_front();
        if (done)
            done(answer);
    }
    std::deque<int> answers;
    std::vector<sda::AlertSpec> shown;
    std::vector<QWidget*> sheetWindows;
    bool holdSheets = false;
    std::deque<std::function<void(int)>> pendingSheets;

private:
    // With 2 and 1 queued, successive alerts get 2, 1 and from then on 0.
    int next()
    {
        if (answers.empty())
            return 0;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Answers each panel at once with the value the test has stored, which is an empty optional until
// it is set. Answers are not used up, so repeated calls get the same one.
class FakePanelPresenter : public sda::PanelPresenter {
public:
    FakePanelPresenter() { sda::PanelPresenter::setCurrent(this); }
    ~FakePanelPresenter() override { sda::PanelPresenter::setCurrent(nullptr); }
    std::optional<QStringList> chooseFiles(const QString&, const QStringList& extensions, QWidget*) override
    {
        // Holds the extensions of the latest call only, while the counter below adds up all three
        // kinds of panel.
        offeredExtensions = extensions;
        ++asked;
        return files;
    }
    std::optional<QString> chooseFolder(QWidget*) override
    {
        ++asked;
        return folder;
    }
    std::optional<QString> chooseSavePath(const QString&, const QString& extension, const QString&, QWidget*) override
    {
        ++asked;
        savedExtension = extension;
        return savePath;
    }
    std::optional<QStringList> files;
    std::optional<QString> folder;
    std::optional<QString> savePath;
    QStringList offeredExtensions;
    QString savedExtension;
    int asked = 0;
};

class FakeWorkspace : public sda::Workspace {
public:
    FakeWorkspace() { sda::Workspace::setCurrent(this); }
    ~FakeWorkspace() override { sda::Workspace::setCurrent(nullptr); }
    bool openFile(const QString& path) override
    {
        // Recorded even when the test has set the opening to fail.
        opened << path;
        return openSucceeds;
    }
    bool openUrl(const QUrl& url) override
    {
        urls.push_back(url);
        return true;
    }
    void revealFiles(const QStringList& paths) override { revealed.push_back(paths); }
    QStringList opened;
    std::vector<QUrl> urls;
    std::vector<QStringList> revealed;
    bool openSucceeds = true;
};

// A job the test drives: progress and the end happen when the test says so.
class FakeJob : public sda::OptimizationJob {
public:
    // Held by shared pointer so that the test can still read the counts after the job's owner has
    // destroyed the job.
    struct Shared {
        FakeJob* job = nullptr;
        int made = 0;
        int cancels = 0;
        int immediateCancels = 0;
        size_t lastCount = 0;
        uint64_t lastSaveMode = 0;
    };
    FakeJob(std::shared_ptr<Shared> shared, size_t count) : m_shared(std::move(shared)), m_count(count)
    {
        // The newest job takes the pointer over from any earlier one.
        m_shared->job = this;
    }
    ~FakeJob() override
    {
        // If a second job was made before the first was destroyed, the pointer already names the
        // second and must stay.
        if (m_shared->job == this)
            m_shared->job = nullptr;
    }
    void start(Events events) override
    {
        // Only stores the callbacks: nothing is reported until the test calls advance, finish or
        // askCollisions, and before this call those find no handlers.
        m_events = std::move(events);
        m_started = true;
    }
    // Only counted; the job stays unfinished until the test calls finish.
    void cancel() override { ++m_shared->cancels; }
    void cancelImmediate() override
    {
        // Marks the job finished at once but does not call the finished handler, unlike finish.
        ++m_shared->immediateCancels;
        m_finished = true;
    }
    bool started() const override { return m_started; }
    bool finished() const override { return m_finished; }
    uint64_t currentFileIndex() const override { return index; }
    size_t countOfFiles() const override { return m_count; }
    QString currentFileName() const override { return fileName; }
    double currentProgress() const override { return progress; }
    std::optional<sda::OutputFilesList> outputFiles() const override { return results; }

    void advance(uint64_t i, const QString& name, double p)
    {
        // The state is stored before the handler runs, so a handler that asks the job for its
        // progress sees the new values.
        index = i;
        fileName = name;
        progress = p;
        if (m_events.progressChanged)
            m_events.progressChanged();
    }
    void finish(std::optional<sda::OutputFilesList> list)
    {
        // Results and the finished flag are in place before the handler is told, for the same
        // reason.
        results = std::move(list);
        m_finished = true;
        if (m_events.finished)
            m_events.finished();
    }
    int askCollisions(uint64_t same, uint64_t count)
    {
        // Answers 0 when no collision handler was given.
        return m_events.collisions ? m_events.collisions(same, count) : 0;
    }

    uint64_t index = 0;
    QString fileName;
    double progress = 0;
    std::optional<sda::OutputFilesList> results;

private:
    std::shared_ptr<Shared> m_shared;
    size_t m_count;
    Events m_events;
    bool m_started = false;
    bool m_finished = false;
};

inline sda::OptimizationJobFactory fakeJobFactory(std::shared_ptr<FakeJob::Shared> shared)
{
    // The lambda keeps its own share of the record, so the factory may outlive the caller's
    // pointer. The count of jobs adds up while the other values are overwritten: jobs for 3 and
    // then 5 files leave made at 2 and lastCount at 5.
    return [shared](const sda::InputFilesList& files, const sda::SettingsModel& settings) {
        ++shared->made;
        shared->lastCount = files.filesCount();
        shared->lastSaveMode = settings.saveFilesMode;
        return std::unique_ptr<sda::OptimizationJob>(new FakeJob(shared, files.filesCount()));
    };
}

} // namespace sldctest
