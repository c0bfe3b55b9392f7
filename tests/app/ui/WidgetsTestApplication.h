// The one widgets application of a window test executable, made before the first test, and the
// presenters and hooks the tests answer instead of a person.
#pragma once

#include <QApplication>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "ui/help/HelpLinks.h"
#include "alerts/AlertPresenter.h"

namespace sldctest {

class WidgetsApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "sldc-window-tests";
        static char* argv[] = {name, nullptr};
        // Window tests never need a display; ctest's environment list may not reach them.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance())
            m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

inline ::testing::Environment* const kWidgetsApplication =
    ::testing::AddGlobalTestEnvironment(new WidgetsApplicationEnvironment);

// Records every alert and answers with the first button.
class RecordingAlertPresenter : public sda::AlertPresenter {
public:
    RecordingAlertPresenter() { sda::AlertPresenter::setCurrent(this); }
    ~RecordingAlertPresenter() override { sda::AlertPresenter::setCurrent(nullptr); }
    int runModal(const sda::AlertSpec& alert, QWidget*) override
    {
        alerts.push_back(alert);
        return 0;
    }
    void beginSheet(const sda::AlertSpec& alert, QWidget*, std::function<void(int)> done) override
    {
        alerts.push_back(alert);
        if (done)
            done(0);
    }
    std::vector<sda::AlertSpec> alerts;
};

// Records the links the windows would open in the desktop's browser.
class RecordingLinkOpener {
public:
    RecordingLinkOpener()
    {
        sda::HelpLinks::setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~RecordingLinkOpener() { sda::HelpLinks::setOpener(nullptr); }
    std::vector<QUrl> opened;
};

} // namespace sldctest
