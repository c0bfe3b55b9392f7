// The About window: title, version line, a link to the legal notices and the licence agreement.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "ui/about/LicenseWindowController.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace sda {

class AboutWindowController;
class ApplicationTitleProvider;

class AboutWindowControllerDelegate {
public:
    virtual ~AboutWindowControllerDelegate() = default;
    virtual void aboutWindowControllerDidFinish(AboutWindowController* controller) = 0;
};

extern const char* const kViewLegalNoticesLink;

class AboutWindowController : public QDialog, public LicenseWindowControllerDelegate {
    Q_OBJECT
public:
    explicit AboutWindowController(QWidget* parent = nullptr);
    ~AboutWindowController() override;

    void setTitleProvider(ApplicationTitleProvider* provider);
    void setDelegate(AboutWindowControllerDelegate* delegate) { m_delegate = delegate; }
    // Opens the agreement viewer modally, centred on this window; returns when it is closed.
    void showLicenseScreen();
    // True when the link was one of ours and was handled.
    bool linkClicked(const QUrl& link);
    void licenseWindowControllerDidFinish(LicenseWindowController* controller) override;
    // The legal notices bundled with the application, shown when the legal page cannot be.
    void showLegalNotices();
    QDialog* legalNoticesWindow() const { return m_notices.data(); }
    static QString legalNoticesText();

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* fullVersionLabel() const { return m_fullVersionLabel; }
    QLabel* buildNumberLabel() const { return m_buildNumberLabel; }
    QTextBrowser* legalNoticesTextView() const { return m_legalNotices; }
    QPushButton* showLicenseButton() const { return m_showLicenseButton; }
    QPushButton* okButton() const { return m_okButton; }
    LicenseWindowController* licenseWindowController() const { return m_license.data(); }
    // How many agreement viewers were made so far (each opening after a close makes a new one).
    int licenseWindowsCreated() const { return m_licenseWindowsCreated; }

    // Called with the viewer while it runs modally (tests close it from here).
    std::function<void(LicenseWindowController*)> onLicenseShown;

protected:
    void done(int result) override;

private:
    void updateTexts();

    ApplicationTitleProvider* m_titleProvider = nullptr;
    AboutWindowControllerDelegate* m_delegate = nullptr;
    QPointer<LicenseWindowController> m_license;
    QPointer<QDialog> m_notices;
    int m_licenseWindowsCreated = 0;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_fullVersionLabel = nullptr;
    QLabel* m_buildNumberLabel = nullptr;
    QTextBrowser* m_legalNotices = nullptr;
    QPushButton* m_showLicenseButton = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace sda
