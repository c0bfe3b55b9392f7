// Opening files and addresses and revealing files in the file manager, behind an interface
// that tests record.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace sda {

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual bool openFile(const QString& path) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    // Selects the files in one file-manager window.
    virtual void revealFiles(const QStringList& paths) = 0;

    static Workspace& current();
    static void setCurrent(Workspace* workspace); // nullptr restores the real one
};

// Hands a file, folder or address to the desktop's opener (xdg-open) and waits briefly for its
// answer: false with the reason, in words for the user, when the desktop could not open it.
// An opener still running after the wait is taken as success.
bool openWithDesktop(const QString& target, QString* reason);

// The desktop's opener, and the file manager's D-Bus interface with the folder opened as
// fallback. An address that cannot be opened and files that cannot be shown are reported in
// an alert with the reason.
class DesktopWorkspace : public Workspace {
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    void revealFiles(const QStringList& paths) override;
};

} // namespace sda
