// Shows the licence agreement text bundled with the application.
#pragma once

#include <QDialog>

// Declares the agreement dialog and the delegate it reports to. Once a delegate is set, a close
// request only notifies it, and the delegate must end the dialog itself; without one the dialog
// closes on its own.
class QPushButton;
class QTextBrowser;

namespace sda {

class LicenseWindowController;

class LicenseWindowControllerDelegate {
public:
    virtual ~LicenseWindowControllerDelegate() = default;
    virtual void licenseWindowControllerDidFinish(LicenseWindowController* controller) = 0;
};

class LicenseWindowController : public QDialog {
    Q_OBJECT
public:
    explicit LicenseWindowController(QWidget* parent = nullptr);
    void setDelegate(LicenseWindowControllerDelegate* delegate) { m_delegate = delegate; }
    void closeButtonClicked();
    QTextBrowser* textView() const { return m_textView; }
    QPushButton* closeButton() const { return m_closeButton; }

protected:
    void reject() override;

private:
    // Not owned; it must outlive the dialog or be reset to null.
    LicenseWindowControllerDelegate* m_delegate = nullptr;
    QTextBrowser* m_textView = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace sda
