/*
 * Builds the About window and leads from it to the legal notices and the licence window.
 * updateTexts fills the title, version and link, at the end of construction and whenever the title
 * provider changes. A click on the link goes to linkClicked, which tries the help page and falls
 * back to a notices viewer that is built once and kept. The licence window instead is modal and is
 * given up when it reports its end to licenseWindowControllerDidFinish, so the next request builds
 * a new one.
 */
#include "ui/about/AboutWindowController.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QIcon>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "alerts/WindowUtils.h"
#include "settings/AppVersion.h"
#include "ui/about/ApplicationTitleProvider.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"
#include "ui/help/SideWindowResources.h"
#include "widgets/SystemImage.h"

namespace sda {

// One string serves as the text key and as the link's address, which linkClicked compares, so both
// uses must keep going through this constant.
const char* const kViewLegalNoticesLink = "kViewLegalNoticesLink";

AboutWindowController::AboutWindowController(QWidget* parent) : QDialog(parent)
{
    addCloseShortcuts(this);
    setObjectName("AboutWindow");
    setMinimumWidth(420);
    auto* outer = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(SystemImage::pixmap("slimdoc-davodid", 64));
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName("titleLabel");
    QFont big = m_titleLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    m_titleLabel->setFont(big);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    m_fullVersionLabel = new QLabel(this);
    m_fullVersionLabel->setObjectName("fullVersionLabel");
    m_fullVersionLabel->setAlignment(Qt::AlignHCenter);
    m_buildNumberLabel = new QLabel(this);
    m_buildNumberLabel->setObjectName("BuildNumberLabel");
    m_legalNotices = new QTextBrowser(this);
    m_legalNotices->setObjectName("legalNoticesTextView");
    // The browser must not follow the link itself, since its address is only a marker;
    // anchorClicked is still emitted.
    m_legalNotices->setOpenLinks(false);
    m_legalNotices->setFrameShape(QFrame::NoFrame);
    m_legalNotices->setMaximumHeight(48);
    m_legalNotices->setAlignment(Qt::AlignHCenter);
    outer->addWidget(m_titleLabel);
    outer->addWidget(m_fullVersionLabel);
    outer->addWidget(m_buildNumberLabel);
    outer->addWidget(m_legalNotices);
    auto* row = new QHBoxLayout;
    m_showLicenseButton = new QPushButton(LocalizedText::text("ShowLicense", "AboutWindow"), this);
    m_showLicenseButton->setObjectName("showLicenseButton");
    // Push buttons in a dialog become the default when focused; turning that off leaves Enter with
    // the OK button.
    m_showLicenseButton->setAutoDefault(false);
    m_okButton = new QPushButton(LocalizedText::text("OK", "AboutWindow"), this);
    m_okButton->setObjectName("okButton");
    m_okButton->setDefault(true);
    row->addWidget(m_showLicenseButton);
    row->addStretch(1);
    row->addWidget(m_okButton);
    outer->addLayout(row);

    connect(m_showLicenseButton, &QPushButton::clicked, this, [this] { showLicenseScreen(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_legalNotices, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { linkClicked(link); });
    // Comes last because it writes to the labels, the browser and the button created above.
    updateTexts();
}

AboutWindowController::~AboutWindowController() = default;

void AboutWindowController::updateTexts()
{
    // The cast keeps only the whole part, so a version of 4.7 would show as 4.
    const qlonglong major = static_cast<qlonglong>(AppVersion::currentVersion().version());
    m_titleLabel->setText(QStringLiteral("Slimdoc Davodid %1").arg(major));
    // The desktop's usual title for this window; the version is in the window itself.
    setWindowTitle(LocalizedText::text("About Slimdoc Davodid", "AboutWindow"));
    m_fullVersionLabel->setText(m_titleProvider ? m_titleProvider->applicationVersion() : QString());
    m_buildNumberLabel->setText(QString());
    m_showLicenseButton->setVisible(true);
    // Escaped because it goes into HTML, where a "&" or "<" in a translation would be read as
    // markup.
    const QString text = LocalizedText::text(kViewLegalNoticesLink, "AboutWindow").toHtmlEscaped();
    m_legalNotices->setHtml(QStringLiteral("<p align=\"center\"><a href=\"%1\">%2</a></p>")
                                .arg(QString::fromLatin1(kViewLegalNoticesLink), text));
}

// The texts are refilled at once because the version line comes from the provider; null empties
// that line.
void AboutWindowController::setTitleProvider(ApplicationTitleProvider* provider)
{
    m_titleProvider = provider;
    updateTexts();
}

// True means the link was this window's own, whichever way the notices were shown. Any other link
// is left unopened and gives false.
bool AboutWindowController::linkClicked(const QUrl& link)
{
    if (link.toString() != QLatin1String(kViewLegalNoticesLink))
        return false;
    // Without a browser to show the legal page, the notices bundled with the application stand in.
    if (!HelpLinks::showHelpLink(LocalizedText::text("HELP_ORVALE_LINK"), false))
        showLegalNotices();
    return true;
}

// Puts the bundled notices first and then each installed licence file in name order, under its
// name and a line of "=" of equal length: seven for "MIT.txt". A file that cannot be opened is
// left out, and a missing folder adds nothing.
QString AboutWindowController::legalNoticesText()
{
    ensureSideWindowResources();
    QString text;
    QFile notices(":/sidewindows/NOTICES.txt");
    if (notices.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(notices.readAll());
    // The long licence texts are installed beside the application's data.
    const QDir folder(QCoreApplication::applicationDirPath() + "/../share/slimdoc-davodid/licenses");
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        // The bundled copy already begins the text, so the installed one would repeat it.
        if (name == QLatin1String("NOTICES.txt"))
            continue;
        QFile file(folder.filePath(name));
        // The file's contents are appended rather than passed to arg, so a percent sign in a
        // licence is never taken for a placeholder.
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral("\n\n%1\n%2\n\n").arg(name, QString(name.size(), '=')) +
                    QString::fromUtf8(file.readAll());
    }
    return text;
}

// Closing the viewer only hides it, so later calls reuse it with the text gathered the first time.
// As a child of this window it is destroyed along with it.
void AboutWindowController::showLegalNotices()
{
    if (!m_notices) {
        auto* viewer = new QDialog(this);
        viewer->setObjectName("LegalNoticesWindow");
        viewer->setWindowTitle(LocalizedText::text(kViewLegalNoticesLink, "AboutWindow"));
        addCloseShortcuts(viewer);
        auto* layout = new QVBoxLayout(viewer);
        auto* view = new QPlainTextEdit(viewer);
        view->setObjectName("textView");
        view->setReadOnly(true);
        view->setPlainText(legalNoticesText());
        view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        view->setMinimumSize(620, 420);
        layout->addWidget(view, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, viewer);
        // A Close button has the reject role, so its click arrives as rejected and not as
        // accepted.
        connect(buttons, &QDialogButtonBox::rejected, viewer, &QDialog::reject);
        layout->addWidget(buttons);
        m_notices = viewer;
    }
    setCenterWithWindow(m_notices, this);
}

void AboutWindowController::showLicenseScreen()
{
    if (!m_license) {
        m_license = new LicenseWindowController(this);
        ++m_licenseWindowsCreated;
    }
    LicenseWindowController* viewer = m_license;
    viewer->setDelegate(this);
    // The size must be settled before the move, which uses it for centring: a centre at x 500 and
    // a width of 300 put the left edge at 350.
    viewer->adjustSize();
    const QRect mine = geometry();
    viewer->move(mine.center().x() - viewer->width() / 2, mine.center().y() - viewer->height() / 2);
    // exec blocks until the window closes, so the callback is queued to run inside its event loop.
    // The comparison skips it if that window has already been given up.
    if (onLicenseShown)
        QTimer::singleShot(0, this, [this, viewer] {
            if (m_license == viewer)
                onLicenseShown(viewer);
        });
    // The viewer may have been handed to deleteLater by the time this returns, so do not use the
    // pointer afterwards.
    viewer->exec();
}

// Calls from a controller that is not the current one, such as a second report from the same
// window, are ignored.
void AboutWindowController::licenseWindowControllerDidFinish(LicenseWindowController* controller)
{
    if (!controller || controller != m_license)
        return;
    // Cleared before done, so that closing cannot come back into this method through the delegate.
    controller->setDelegate(nullptr);
    controller->done(QDialog::Accepted);
    m_license = nullptr;
    // The controller may still be running the code that called here, so it is deleted later from
    // the event loop and not at once.
    controller->deleteLater();
}

// Accepting and rejecting both pass through here, so the delegate hears of either one. It is told
// last, when the result is set and the window hidden.
void AboutWindowController::done(int result)
{
    QDialog::done(result);
    if (m_delegate)
        m_delegate->aboutWindowControllerDidFinish(this);
}

} // namespace sda
