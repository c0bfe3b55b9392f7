/*
 * Fills a dialog with the bundled agreement and sends both ways of closing it, button and reject,
 * through one method that lets the delegate decide.
 */
#include "ui/about/LicenseWindowController.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "alerts/WindowUtils.h"
#include "ui/help/LocalizedText.h"
#include "ui/help/SideWindowResources.h"

namespace sda {

LicenseWindowController::LicenseWindowController(QWidget* parent) : QDialog(parent)
{
    ensureSideWindowResources();
    setObjectName("LicenseWindow");
    addCloseShortcuts(this);
    setWindowTitle(LocalizedText::text("ShowLicense", "AboutWindow"));
    auto* outer = new QVBoxLayout(this);
    m_textView = new QTextBrowser(this);
    m_textView->setObjectName("textView");
    // A click on a link must not make the browser load it in place of the agreement.
    m_textView->setOpenLinks(false);
    QFile agreement(":/sidewindows/EULA.html");
    // If the resource cannot be opened, the window still appears, with an empty text.
    if (agreement.open(QIODevice::ReadOnly))
        m_textView->setHtml(QString::fromUtf8(agreement.readAll()));
    m_textView->setMinimumSize(480, 360);
    outer->addWidget(m_textView, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_closeButton = new QPushButton(LocalizedText::text("Close"), this);
    m_closeButton->setObjectName("closeButton");
    m_closeButton->setDefault(true);
    row->addWidget(m_closeButton);
    outer->addLayout(row);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeButtonClicked(); });
}

void LicenseWindowController::closeButtonClicked()
{
    if (m_delegate)
        m_delegate->licenseWindowControllerDidFinish(this);
    else
        done(QDialog::Accepted);
}

// Escape and the title bar's close arrive here. With a delegate set, the dialog stays open until
// the delegate closes it.
void LicenseWindowController::reject()
{
    closeButtonClicked();
}

} // namespace sda
