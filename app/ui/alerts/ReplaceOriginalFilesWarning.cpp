/*
 * Asks for confirmation before originals are replaced without a backup, and remembers a wish not
 * to be asked again. The helper decides whether the question is needed, passes the hidden flag to
 * a presenter by reference, and stores the flag if it came back changed. The default presenter
 * runs the dialog, which reports 1 for yes and 0 for no.
 */
#include "alerts/ReplaceOriginalFilesWarning.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "alerts/Localized.h"
#include "alerts/WindowUtils.h"
#include "main/WindowHooks.h"
#include "settings/SettingsManager.h"

namespace sda {

namespace {

// Not owned; null selects the dialog below.
ReplaceWarningPresenter* g_presenter = nullptr;

class DialogReplaceWarningPresenter : public ReplaceWarningPresenter {
public:
    // The flag goes in as the checkbox's starting state and comes out as the user left it,
    // whatever the answer was.
    bool showReplaceWarning(bool& hidden) override
    {
        ReplaceOriginalFilesWarning dialog;
        dialog.setIsWarningHidden(hidden);
        const bool yes = dialog.runModal() == 1;
        hidden = dialog.isWarningHidden();
        return yes;
    }
};

} // namespace

ReplaceOriginalFilesWarning::ReplaceOriginalFilesWarning(QWidget* parent) : QDialog(parent)
{
    setObjectName("ReplaceOriginalFilesWarning");
    setWindowTitle(localized("Replace Original Files"));
    auto* title = new QLabel(localized("Are you sure you want to permanently replace these files?"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* text =
        new QLabel(localized("Your original files will not be available after optimization. Please check that "
                             "you have copies of the original files elsewhere if you need them. Do you want to "
                             "continue?"));
    text->setWordWrap(true);
    // The link target is only a marker compared in the handler, not an address. The translated
    // text is escaped so that its characters cannot break the markup.
    auto* risk =
        new QLabel(QString("<a href=\"kWhatsTheRiskLink\">%1</a>").arg(localized("What's the risk?").toHtmlEscaped()));
    risk->setObjectName("riskLink");
    connect(risk, &QLabel::linkActivated, this, [](const QString& link) {
        // The hook may be unset, in which case a click does nothing.
        if (link == "kWhatsTheRiskLink" && WindowHooks::shared().showHelpLink)
            WindowHooks::shared().showHelpLink(localized("HELP_REPLACE_ORIGINALS"));
    });
    m_hide = new QCheckBox(localized("Do not show this warning again"));
    // Keeps the stored flag in step with the checkbox, so it can be read after the dialog has
    // closed.
    connect(m_hide, &QCheckBox::toggled, this, [this](bool on) { m_hidden = on; });
    m_yes = new QPushButton(localized("Yes"));
    m_no = new QPushButton(localized("No"));
    m_no->setDefault(true); // the safe answer
    connect(m_yes, &QPushButton::clicked, this, [this] { done(1); });
    // 0 is also QDialog::Rejected, so Escape or closing the window counts as "No".
    connect(m_no, &QPushButton::clicked, this, [this] { done(0); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_hide);
    buttons->addStretch();
    buttons->addWidget(m_no);
    buttons->addWidget(m_yes);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(risk);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}

void ReplaceOriginalFilesWarning::setIsWarningHidden(bool hidden)
{
    // Set directly as well, because toggled is not emitted when the checkbox already has this
    // state.
    m_hidden = hidden;
    m_hide->setChecked(hidden);
}

int ReplaceOriginalFilesWarning::runModal()
{
    setWindowModality(Qt::ApplicationModal);
    adjustSize();
    centerWindowOnScreen(this);
    // Reduces the dialog's result to the two values callers compare with.
    return exec() == 1 ? 1 : 0;
}

void ReplaceOriginalFilesWarningHelper::setPresenter(ReplaceWarningPresenter* presenter)
{
    g_presenter = presenter;
}

bool ReplaceOriginalFilesWarningHelper::canOptimizeWithSettings(SettingsModel* settings, SettingsManager* manager)
{
    // Without settings there is no replace mode to warn about, so the run may go ahead.
    if (!settings)
        return true;
    bool goOn = true;
    bool hidden = settings->isWarnReplacingOriginalFileSuppressed;
    // Other save modes, or a warning already suppressed, skip the question and leave the answer
    // true.
    if (settings->saveFilesMode == SaveModeReplaceWithoutBackup && !hidden) {
        static DialogReplaceWarningPresenter real;
        ReplaceWarningPresenter& presenter = g_presenter ? *g_presenter : real;
        goOn = presenter.showReplaceWarning(hidden);
        // The choice is stored even when the user answers "No": ticking the box and declining
        // stops this run, but later runs replace files without asking.
        if (hidden != settings->isWarnReplacingOriginalFileSuppressed) {
            settings->isWarnReplacingOriginalFileSuppressed = hidden;
            // The settings passed in may be a different object from the manager's current ones, so
            // the flag is copied there before saving. Without a manager the change stays in the
            // passed object and is not saved here.
            if (manager && manager->currentSettings()) {
                manager->currentSettings()->isWarnReplacingOriginalFileSuppressed = hidden;
                manager->saveUserDefaults();
            }
        }
    }
    return goOn;
}

} // namespace sda
