/*
 * Takes a file path through analysis, JSON parsing and row building to a finished details window,
 * or to an alert when a step fails. Both constructors end in makeWindow(), which reads the path
 * and rows, so these must be set first. The window then becomes the parent of its controller, and
 * closing it deletes the controller too. The copy key and the copy button export the same path and
 * rows. A new window stays hidden until showWindowCenteredOnWindow() is called.
 */
#include "ui/details/ViewDetailsWindowController.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QJsonDocument>
#include <QToolBar>
#include <QWidget>

#include "alerts/WindowUtils.h"
#include "jobs/FileAnalyzerBridge.h"
#include "ui/details/ViewDetailsParser.h"
#include "ui/details/ViewDetailsRootView.h"
#include "ui/details/ViewDetailsSupport.h"
#include "ui/details/ViewDetailsWindow.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"
#include "widgets/SystemImage.h"

namespace sda {

const char* const kViewDetailsToolbarIdentifier = "kViewDetailsToolbarIdentifier";
const char* const kCopyToolbarItemIdentifier = "kCopyToolbarItemIdentifier";
const char* const kHelpToolbarItemIdentifier = "kHelpToolbarItemIdentifier";

namespace {

// Shown in place of a name or folder that is not known.
const QString kMissing = QString(QChar(0x2014));

// Cuts the path at its last slash: "/a/b.pdf" gives "/a", "/b.pdf" gives "/", and "b.pdf" gives an
// empty string, which makeWindow() replaces with the dash.
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

} // namespace

ViewDetailsWindowController* ViewDetailsWindowController::createWithFileURL(const std::optional<QString>& filePath,
                                                                            QWidget* alertParent)
{
    if (!filePath || filePath->isEmpty()) {
        ViewDetailsAnalysisAlert::present(ViewDetailsAnalysisErrorKind::analysisFailed, alertParent);
        return nullptr;
    }
    FileAnalyzerBridge::Error error;
    error.code = 0;
    std::optional<QString> text = FileAnalyzerBridge::analyzeFileAtURL(*filePath, &error);
    if (!text) {
        // An empty domain means the bridge left no details. Passing no error then makes classify()
        // answer analysisFailed instead of testing an error with nothing in it.
        std::optional<FileAnalyzerBridge::Error> given;
        if (!error.domain.empty())
            given = error;
        ViewDetailsAnalysisAlert::present(ViewDetailsAnalysisErrorClassifier::classify(given), alertParent);
        return nullptr;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        ViewDetailsAnalysisAlert::present(ViewDetailsAnalysisErrorKind::analysisFailed, alertParent);
        return nullptr;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &parseError);
    // The parser needs an object at the top level, so valid JSON such as an array is refused like
    // broken text.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        ViewDetailsAnalysisAlert::present(ViewDetailsAnalysisErrorKind::analysisFailed, alertParent);
        return nullptr;
    }
    return new ViewDetailsWindowController(*filePath, ViewDetailsParser::rowsFromRootDictionary(document.object()));
}

ViewDetailsWindowController::ViewDetailsWindowController()
{
    makeWindow();
}

ViewDetailsWindowController::ViewDetailsWindowController(std::optional<QString> filePath,
                                                         std::vector<ViewDetailsRow> rows)
    : m_detailsFileURL(std::move(filePath)), m_displayRows(std::move(rows))
{
    makeWindow();
}

ViewDetailsWindowController::~ViewDetailsWindowController() = default;

void ViewDetailsWindowController::makeWindow()
{
    auto* window = new ViewDetailsWindow;
    m_window = window;
    window->resize(480, 440);
    window->setMinimumSize(360, 280);
    window->setWindowTitle(LocalizedText::text("WindowTitle"));
    // The window owns its controller; closing the window releases both.
    window->setAttribute(Qt::WA_DeleteOnClose);
    addCloseShortcuts(window);
    setParent(window);

    const QString path = m_detailsFileURL.value_or(QString());
    // The handler keeps its own copies of path and rows, so it does not reach into the controller
    // when the window calls it.
    const std::vector<ViewDetailsRow> rows = m_displayRows;
    window->onCommandCopy = [path, rows] { ViewDetailsClipboardExporter::copyToPasteboard(path, rows); };

    QString name = kMissing;
    QString folder = kMissing;
    if (m_detailsFileURL) {
        name = QFileInfo(*m_detailsFileURL).fileName();
        folder = folderOf(*m_detailsFileURL);
        if (folder.isEmpty())
            folder = kMissing;
    }
    m_rootView = new ViewDetailsRootView(name, folder, m_displayRows, m_detailsFileURL, window);
    window->setCentralWidget(m_rootView);

    m_toolbar = new QToolBar(window);
    m_toolbar->setObjectName(kViewDetailsToolbarIdentifier);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The expanding empty widget takes the free width and pushes the two buttons to the far end of
    // the toolbar. It has to be added before them.
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    // The toolbar owns the actions it creates here; the controller's members only point to them.
    m_copyItem = m_toolbar->addAction(SystemImage::icon("doc.on.doc"), LocalizedText::text("CopyToolTip"));
    m_copyItem->setObjectName(kCopyToolbarItemIdentifier);
    m_copyItem->setToolTip(LocalizedText::text("CopyToolTip"));
    m_helpItem = m_toolbar->addAction(SystemImage::icon("questionmark.circle"), LocalizedText::text("HelpLinkText"));
    m_helpItem->setObjectName(kHelpToolbarItemIdentifier);
    m_helpItem->setToolTip(LocalizedText::text("HelpLinkText"));
    // Without a file there is no extension to build a help link from.
    m_helpItem->setEnabled(m_detailsFileURL.has_value());
    connect(m_copyItem, &QAction::triggered, this, [this] { toolbarItemClicked(kCopyToolbarItemIdentifier); });
    connect(m_helpItem, &QAction::triggered, this, [this] { toolbarItemClicked(kHelpToolbarItemIdentifier); });
    window->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

QAction* ViewDetailsWindowController::toolbarItem(const QString& identifier) const
{
    if (identifier == QLatin1String(kCopyToolbarItemIdentifier))
        return m_copyItem;
    if (identifier == QLatin1String(kHelpToolbarItemIdentifier))
        return m_helpItem;
    return nullptr;
}

void ViewDetailsWindowController::toolbarItemClicked(const QString& identifier)
{
    if (identifier == QLatin1String(kCopyToolbarItemIdentifier)) {
        ViewDetailsClipboardExporter::copyToPasteboard(m_detailsFileURL.value_or(QString()), m_displayRows);
    } else if (identifier == QLatin1String(kHelpToolbarItemIdentifier)) {
        // The button is enabled for any file, but a file without an extension has no help page,
        // and the click then does nothing.
        if (std::optional<QUrl> url = ViewDetailsHelpLinkBuilder::helpURL(m_detailsFileURL))
            HelpLinks::showLink(url->toString());
    }
}

// Works from the two centres: a parent at x 100 with width 1000 and a window of width 480 give 100
// + 500 - 240 = 360. A half pixel is cut off by the cast. A window larger than its parent starts
// to the left of it or above it.
QRect ViewDetailsWindowController::centeredGeometry(const QRect& window, const QRect& parent)
{
    const int x = static_cast<int>(parent.x() + parent.width() * 0.5 - window.width() * 0.5);
    const int y = static_cast<int>(parent.y() + parent.height() * 0.5 - window.height() * 0.5);
    return QRect(x, y, window.width(), window.height());
}

void ViewDetailsWindowController::showWindowCenteredOnWindow(QWidget* parent)
{
    // The guarded pointer turns null once the window has been deleted.
    if (!m_window)
        return;
    // Fitting to the content can make the window smaller than its starting size, so each side is
    // raised to at least 480 by 440 again. This comes before centring, which needs the final size.
    m_window->adjustSize();
    if (m_window->width() < 480 || m_window->height() < 440)
        m_window->resize(qMax(480, m_window->width()), qMax(440, m_window->height()));
    // The parent may be any widget inside a window, so the geometry of its top-level window is
    // used; a child's own geometry is relative to its parent.
    if (parent)
        m_window->setGeometry(centeredGeometry(m_window->geometry(), parent->window()->geometry()));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace sda
