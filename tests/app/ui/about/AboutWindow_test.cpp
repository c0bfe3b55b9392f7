/*
 * Checks the about window and the title provider behind it by calling real widgets and reading
 * their labels back. The window's outside contacts are replaced: links go to an opener that
 * records or refuses them, and the end of the window is told to a delegate that counts. HelpLinks
 * has one opener for the whole executable, so a test that sets its own puts null back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>

#include "AppState.h"
#include "settings/AppVersion.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/about/AboutWindowController.h"
#include "ui/about/ApplicationTitleProvider.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"

using namespace sda;
using namespace sldctest;

namespace {

// Counts instead of setting a flag, so a second notification for one close would show as 2.
class RecordingAboutDelegate : public AboutWindowControllerDelegate {
public:
    void aboutWindowControllerDidFinish(AboutWindowController*) override { ++finished; }
    int finished = 0;
};

} // namespace

TEST(ApplicationTitleProvider, TitleAndVersionLine)
{
    ApplicationTitleProvider provider;
    const AppVersion& version = AppVersion::currentVersion();
    EXPECT_EQ(provider.applicationTitle(), QString("Slimdoc Davodid %1").arg(version.version()));
    // With no mode set up, the title with a mode is the plain title.
    EXPECT_EQ(provider.applicationTitleWithMode(), provider.applicationTitle());
    EXPECT_EQ(provider.applicationVersion(),
              LocalizedText::text("Version: %@ (Mac)", "TitleProvider").arg(version.versionString()));
    // The comparison above builds both sides from the same localized text, so it would also hold
    // if the version were never filled in; this line catches that.
    EXPECT_TRUE(provider.applicationVersion().contains(version.versionString()));
    int changes = 0;
    QObject::connect(&provider, &ApplicationTitleProvider::titleChanged, [&](ApplicationTitleProvider* p) {
        EXPECT_EQ(p, &provider);
        ++changes;
    });
    provider.postChangedNotification();
    EXPECT_EQ(changes, 1);
}

TEST(AboutWindow, VersionLineFromTheProviderAndLegalLink)
{
    ApplicationTitleProvider provider;
    AboutWindowController about;
    // The label is empty until a provider is set, so the text found afterwards can only come from
    // setTitleProvider.
    EXPECT_EQ(about.fullVersionLabel()->text(), QString());
    about.setTitleProvider(&provider);
    EXPECT_EQ(about.fullVersionLabel()->text(), provider.applicationVersion());
    EXPECT_EQ(about.buildNumberLabel()->text(), QString());
    EXPECT_EQ(about.titleLabel()->text(), QString("Slimdoc Davodid %1").arg(AppVersion::currentVersion().version()));
    EXPECT_FALSE(about.showLicenseButton()->isHidden());
    EXPECT_TRUE(about.legalNoticesTextView()->toHtml().contains(kViewLegalNoticesLink));

    // Declared after the window, so it is destroyed first and the opener is null again before the
    // window goes.
    RecordingLinkOpener links;
    EXPECT_TRUE(about.linkClicked(QUrl(kViewLegalNoticesLink)));
    EXPECT_FALSE(about.linkClicked(QUrl("https://elsewhere.example/")));
    // One entry after two clicks shows that the other address never reached the opener. ASSERT,
    // because the next line reads element 0.
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_EQ(links.opened[0].toString(), HelpLinks::helpSiteBaseURL() + LocalizedText::text("HELP_ORVALE_LINK"));
}

TEST(AboutWindow, AgreementViewerIsMadeAgainAfterItCloses)
{
    AboutWindowController about;
    about.show();
    QString shownText;
    // Runs inside showLicenseScreen and closes the viewer from there. The text is copied out
    // because the controller is already null when that call returns.
    about.onLicenseShown = [&](LicenseWindowController* viewer) {
        shownText = viewer->textView()->toPlainText();
        viewer->closeButton()->click();
    };
    about.showLicenseScreen();
    EXPECT_EQ(about.licenseWindowController(), nullptr);
    EXPECT_TRUE(shownText.contains("Licence Agreement"));
    about.showLicenseScreen();
    EXPECT_EQ(about.licenseWindowsCreated(), 2);
}

TEST(AboutWindow, OkClosesAndTellsTheDelegate)
{
    RecordingAboutDelegate delegate;
    AboutWindowController about;
    // Handed over as a plain pointer; the delegate is declared before the window and so outlives
    // it.
    about.setDelegate(&delegate);
    about.show();
    about.okButton()->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(delegate.finished, 1);
}

TEST(AboutWindow, LegalLinkFallsBackToTheBundledNoticesWhenThePageCannotOpen)
{
    HelpLinks::setOpener([](const QUrl&) { return false; });
    AboutWindowController about;
    about.show();
    EXPECT_TRUE(about.linkClicked(QUrl(kViewLegalNoticesLink)));
    // Put back before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise leave the refusing opener to later tests.
    HelpLinks::setOpener(nullptr);
    QDialog* notices = about.legalNoticesWindow();
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(notices->isVisible());
    const QString text = AboutWindowController::legalNoticesText();
    for (const char* name : {"legal notices", "qpdf", "Qt 6", "BSD-3-Clause", "Apache-2.0"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
    notices->reject();
    EXPECT_FALSE(notices->isVisible());
}
