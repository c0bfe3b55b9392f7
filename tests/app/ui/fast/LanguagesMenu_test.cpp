/*
 * Checks which language the application picks, how the language menu shows it and what choosing
 * another one sets off. The fixture fills a folder with an English and a German catalogue, points
 * Localizations at it and fixes the system's languages, so the outcome does not depend on the
 * machine. The stored choice lives in UserDefaults under kAppleLanguagesKey, and the delegate's
 * relaunch and terminate hooks are replaced by recorders. Localizations and UserDefaults are
 * shared by the whole process, so tests have to put them back. The last tests call the lookup
 * functions directly, without a delegate.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

#include "AppState.h"
#include "ProgramRun.h"
#include "UiTestSupport.h"
#include "alerts/Localized.h"
#include "delegate/AppDelegate.h"
#include "delegate/Localizations.h"
#include "link/IPCServerManager.h"
#include "main/MainWindow.h"
#include "settings/UserDefaults.h"

namespace {

using sda::AppDelegate;
using sda::Localizations;

// A catalogue source of the application delegate's table in one language.
std::string catalogueSource(const std::string& language, const std::string& message, const std::string& no,
                            const std::string& yes)
{
    // Qt finds a translation by context and source text, so both must match the application's
    // strings to the letter. The arguments go in as they are and must therefore be valid XML text,
    // without a bare & or <.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"" + language +
           "\">\n<context>\n<name>ApplicationDelegate</name>\n"
           "<message><source>Language settings will be applied after restarting. Do you want to restart "
           "application now?</source><translation>" +
           message + "</translation></message>\n<message><source>NO</source><translation>" + no +
           "</translation></message>\n<message><source>YES</source><translation>" + yes +
           "</translation></message>\n</context>\n</TS>\n";
}

// Gives a test two catalogues and, when asked, a window with its delegate. A test that changes
// state before the launch uses makeDelegate() and the others use launch().
class LanguagesMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        sldctest::uiApp();
        sldctest::resetAppState();
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        // The shipped English catalogue and a German one made here.
        const QString english = QString::fromStdString(m_catalogues.file("slimdoc-davodid_en.qm"));
        // The part of the file name after "slimdoc-davodid_" is the locale, so this copy is listed
        // as "en" and the one compiled below as "de".
        ASSERT_TRUE(QFile::copy(SLDC_CATALOGUE_DIR "/slimdoc-davodid_en.qm", english));
        const std::string ts = m_catalogues.file("slimdoc-davodid_de.ts");
        sldctest::writeFile(
            ts, catalogueSource("de", "Die Sprache gilt nach dem Neustart. Jetzt neu starten?", "Nein", "Ja"));
        // The application loads compiled .qm files, so the source is run through lrelease first;
        // without the result there would be one language in the menu.
        const sldctest::ProgramResult built = sldctest::runProgram(
            {SLDC_LRELEASE_PATH, "-silent", ts, "-qm", m_catalogues.file("slimdoc-davodid_de.qm")});
        ASSERT_EQ(built.exitCode, 0);
        // This replaces the default folders, which keeps catalogues installed on the machine out
        // of the lists.
        Localizations::setCatalogueFolders({QString::fromStdString(m_catalogues.path())});
        Localizations::setSystemPreferredLanguages({"en-US", "en"});
    }
    // The delegate holds a plain pointer to the window and so has to go first. The empty lists at
    // the end take back the overrides, which would otherwise carry over into later tests.
    void TearDown() override
    {
        sda::IPCServerManager::sharedInstance().stopServer();
        m_delegate.reset();
        m_window.reset();
        Localizations::uninstall();
        Localizations::setCatalogueFolders({});
        Localizations::setSystemPreferredLanguages({});
    }
    // Creates the objects without launching: no menu exists until setupLanguagesMenu() or
    // applicationDidFinishLaunching() is called.
    void makeDelegate()
    {
        m_window = std::make_unique<sda::MainWindow>(sda::UserDefaults::standard(), sldctest::fakeJobFactory(m_jobs));
        m_delegate = std::make_unique<AppDelegate>(m_window.get());
        m_delegate->extensionWaitSeconds = 0.2;
        // Records the program and its arguments as one list, program first, and reports success
        // without starting anything.
        m_delegate->launchNewInstance = [this](const QString& executable, const QStringList& arguments) {
            m_launched.push_back(QStringList{executable} + arguments);
            return true;
        };
        // Really quitting would end the test program, so the requests are just counted.
        m_delegate->terminate = [this] { ++m_terminated; };
    }
    // Launching finishes in the event loop, so the menu is not used before applicationDidLaunch()
    // says so.
    void launch(const QStringList& arguments)
    {
        makeDelegate();
        m_delegate->applicationDidFinishLaunching(arguments);
        ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->applicationDidLaunch(); }));
    }
    QStringList titles() const
    {
        QStringList t;
        for (QAction* a : m_delegate->languageMenu()->actions())
            t << a->text();
        return t;
    }
    // Gives the first checked title, or an empty string when no item is checked.
    QString checkedTitle() const
    {
        for (QAction* a : m_delegate->languageMenu()->actions())
            if (a->isChecked())
                return a->text();
        return {};
    }
    // The action belongs to the menu, so a pointer from here is good until the menu is built
    // again. Null means that no item has this title.
    QAction* item(const QString& title) const
    {
        for (QAction* a : m_delegate->languageMenu()->actions())
            if (a->text() == title)
                return a;
        return nullptr;
    }
    // The variant is invalid when no choice is stored, which differs from a stored empty list.
    static QVariant storedChoice()
    {
        return sda::UserDefaults::standard().objectForKey(QString::fromLatin1(sda::kAppleLanguagesKey));
    }

    sldctest::ScratchDir m_runtime, m_catalogues;
    std::shared_ptr<sldctest::FakeJob::Shared> m_jobs = std::make_shared<sldctest::FakeJob::Shared>();
    std::unique_ptr<sda::MainWindow> m_window;
    std::unique_ptr<AppDelegate> m_delegate;
    std::vector<QStringList> m_launched;
    int m_terminated = 0;
};

// One desktop and what its menu must look like. The mapping leads from an item's position to its
// locale, so it has to follow the same order as the titles.
struct MenuRow {
    const char* label;
    QStringList system; // the desktop's languages
    QStringList stored; // the stored choice; empty for none
    QStringList titles;
    QString checked;
    QMap<int, QString> mapping;
};

TEST_F(LanguagesMenu, ListsTheInstalledCataloguesInThePreferredOrder)
{
    // In the German row "de-DE" has no catalogue of its own and falls back to "de", which puts
    // Deutsch at position 0 and English, second in the preferences, at 1.
    const std::vector<MenuRow> rows = {
        {"EnglishDesktop", {"en-US", "en"}, {}, {"English", "Deutsch"}, "English", {{0, "en"}, {1, "de"}}},
        {"GermanDesktop", {"de-DE", "en"}, {}, {"Deutsch", "English"}, "Deutsch", {{0, "de"}, {1, "en"}}},
        // No catalogue for French: name order, and the code's own language is the current one.
        {"FrenchDesktop", {"fr-FR"}, {}, {"Deutsch", "English"}, "English", {{0, "de"}, {1, "en"}}},
        // The stored choice decides the current language, not the order.
        {"GermanChosen", {"en-US"}, {"de"}, {"English", "Deutsch"}, "Deutsch", {{0, "en"}, {1, "de"}}},
    };
    // One delegate serves all rows, so setupLanguagesMenu() must replace the earlier items:
    // titles() compares the whole menu, and leftovers would show.
    makeDelegate();
    for (const MenuRow& row : rows) {
        SCOPED_TRACE(row.label);
        Localizations::setSystemPreferredLanguages(row.system);
        // An empty list means that the key is absent, not that an empty choice is stored, so the
        // key is removed.
        if (row.stored.isEmpty())
            sda::UserDefaults::standard().removeObject(QString::fromLatin1(sda::kAppleLanguagesKey));
        else
            sda::UserDefaults::standard().setObject(QString::fromLatin1(sda::kAppleLanguagesKey),
                                                    QVariant(row.stored).toList());
        m_delegate->setupLanguagesMenu();
        EXPECT_EQ(titles(), row.titles);
        EXPECT_EQ(checkedTitle(), row.checked);
        EXPECT_EQ(m_delegate->menuItemIndexToLocaleIdMapping(), row.mapping);
    }
}

TEST_F(LanguagesMenu, TheStoredChoiceIsReadAtStart)
{
    struct Row {
        const char* label;
        QStringList stored;
        QString loaded;
        QString no;
    };
    const std::vector<Row> rows = {
        {"Nothing stored", {}, "en", "No"},
        {"German stored", {"de"}, "de", "Nein"},
        {"Region of German stored", {"de-AT"}, "de", "Nein"},
        {"No catalogue for it", {"fr"}, "en", "No"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        sda::UserDefaults& defaults = sda::UserDefaults::standard();
        defaults.removeObject(QString::fromLatin1(sda::kAppleLanguagesKey));
        if (!row.stored.isEmpty())
            defaults.setObject(QString::fromLatin1(sda::kAppleLanguagesKey), QVariant(row.stored).toList());
        // The value must be written out before reset(), which drops what is held in memory;
        // otherwise the choice would be lost before install() reads it.
        defaults.synchronize();
        defaults.reset(); // as a new start reads it
        // "de-AT" loads "de" because the region falls back to its language, while "fr" has no
        // catalogue here and the system's preference leads to "en".
        EXPECT_EQ(Localizations::install(defaults), row.loaded);
        EXPECT_EQ(sda::localized("NO", "ApplicationDelegate"), row.no);
    }
    // Without a catalogue the source text comes back: "NO" and not the "No" of the English
    // catalogue, which shows that the rows above were really translated.
    Localizations::uninstall();
    EXPECT_EQ(sda::localized("NO", "ApplicationDelegate"), "NO");
}

TEST_F(LanguagesMenu, ChoosingALanguageStoresItAndRelaunchesOnYes)
{
    struct Row {
        const char* label;
        int answer; // 0 "NO", 1 "YES"
        bool relaunches;
    };
    for (const Row& row : {Row{"No", 0, false}, Row{"Yes", 1, true}}) {
        SCOPED_TRACE(row.label);
        // The first pass leaves "de" stored. Without this reset German would already be in use in
        // the second pass, and choosing it would ask nothing.
        sldctest::resetAppState();
        m_launched.clear();
        m_terminated = 0;
        launch({"/opt/slimdoc/slimdoc-davodid", "/home/u/deck.pptx"});
        sldctest::FakeAlertPresenter alerts;
        // The presenter needs its answer before trigger(), because the question is asked and
        // answered inside that call.
        alerts.answers = {row.answer};
        ASSERT_NE(item("Deutsch"), nullptr);
        item("Deutsch")->trigger();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, "Language settings will be applied after restarting. Do you want to "
                                           "restart application now?");
        EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"NO", "YES"})); // no catalogue is loaded in tests
        EXPECT_EQ(alerts.shown[0].iconName, "question_icon");
        // The choice is stored whatever the answer is; "NO" puts off the restart and does not take
        // the choice back.
        EXPECT_EQ(storedChoice().toStringList(), QStringList{"de"});
        sda::UserDefaults::standard().reset();
        EXPECT_EQ(storedChoice().toStringList(), QStringList{"de"}); // synchronised
        EXPECT_EQ(checkedTitle(), "Deutsch");
        if (row.relaunches) {
            ASSERT_EQ(m_launched.size(), 1u);
            // The new instance gets the arguments of this one in the same order, so the open
            // document is passed on, with one marker added at the end.
            EXPECT_EQ(m_launched[0],
                      (QStringList{"/opt/slimdoc/slimdoc-davodid", "/home/u/deck.pptx", "SDAFocusedRelauchMod"}));
            EXPECT_EQ(m_terminated, 1);
        } else {
            EXPECT_TRUE(m_launched.empty());
            EXPECT_EQ(m_terminated, 0);
        }
        // The next launch() makes a new window first, which would destroy the old one under a
        // delegate that still points to it, so both are taken down here in the right order.
        sda::IPCServerManager::sharedInstance().stopServer();
        m_delegate.reset();
        m_window.reset();
    }
}

TEST_F(LanguagesMenu, ChoosingTheLanguageInUseDoesNothing)
{
    launch({"/opt/slimdoc/slimdoc-davodid"});
    sldctest::FakeAlertPresenter alerts;
    ASSERT_EQ(checkedTitle(), "English");
    // Triggering a checkable QAction can toggle its mark, so the mark is looked up again below.
    // Nothing may be stored either: the stored choice stays invalid, not "en".
    item("English")->trigger();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(storedChoice().isValid());
    EXPECT_EQ(checkedTitle(), "English");
    EXPECT_TRUE(m_launched.empty());
}

TEST_F(LanguagesMenu, ItemsAreEnabledOnlyWhileTheLoadedMainWindowIsActive)
{
    makeDelegate();
    m_delegate->setupLanguagesMenu();
    QAction* german = item("Deutsch");
    ASSERT_NE(german, nullptr);
    EXPECT_FALSE(m_delegate->validateMenuItem(german)); // the window is not loaded yet
    m_delegate->applicationDidFinishLaunching({"/opt/slimdoc/slimdoc-davodid"});
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->applicationDidLaunch(); }));
    // The pointer taken before the launch belongs to the earlier menu and must not be used any
    // more.
    german = item("Deutsch"); // start-up built the menu again
    ASSERT_NE(german, nullptr);
    m_window->activateWindow();
    // activateWindow() just asks the window system, which may not answer on a test display, so Qt
    // is told directly as well; the wait covers the change of state.
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_window->isActiveWindow(); }));
    EXPECT_TRUE(m_delegate->validateMenuItem(german));
    m_window->hide();
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return !m_window->isActiveWindow(); }));
    EXPECT_FALSE(m_delegate->validateMenuItem(german));
    // Items of other menus are not its business.
    EXPECT_TRUE(m_delegate->validateMenuItem(m_window->aboutMenuAction()));
}

// Names do not depend on the installed catalogues, as French shows. An empty or unknown code gives
// an empty name, not the code itself.
TEST(LanguageNames, EachInItsOwnLanguageCapitalised)
{
    EXPECT_EQ(Localizations::displayName("en"), "English");
    EXPECT_EQ(Localizations::displayName("de"), "Deutsch");
    EXPECT_EQ(Localizations::displayName("fr"), "Français");
    EXPECT_EQ(Localizations::displayName(""), "");
    EXPECT_EQ(Localizations::displayName("zz"), "");
}

} // namespace

namespace {

// The preferred languages are tried in order, and a match on the language alone is enough. With
// "it", "fr-CA", "de" against de, en and fr, Italian finds nothing and "fr-CA" gives "fr", so "de"
// is not reached. If nothing matches, "en" is chosen where it exists, else the first in the list.
// Hyphen and underscore count as the same: "pt-BR" finds "pt_BR".
TEST(LocalizationChoice, ThePreferredLanguagesPickACatalogue)
{
    struct Row {
        const char* label;
        QStringList localizations;
        QStringList preferred;
        QString chosen;
    };
    const std::vector<Row> rows = {
        {"Exact", {"de", "en", "pt_BR"}, {"pt-BR"}, "pt_BR"},
        {"Region asks for its language", {"de", "en"}, {"de-AT", "en"}, "de"},
        {"Exact region wins", {"pt", "pt_BR"}, {"pt-BR"}, "pt_BR"},
        {"First preferred that matches", {"de", "en", "fr"}, {"it", "fr-CA", "de"}, "fr"},
        {"None matches: the code's language", {"de", "en"}, {"ja"}, "en"},
        {"None matches, no English: the first", {"de", "fr"}, {"ja"}, "de"},
        {"Nothing preferred", {"de", "en"}, {}, "en"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(sda::Localizations::preferredLocalization(row.localizations, row.preferred), row.chosen);
    }
}

TEST(LocalizationChoice, OnlyCataloguesOfTheApplicationCount)
{
    sldctest::uiApp();
    sldctest::ScratchDir empty, folder;
    // The files hold a single letter and are no real catalogues, so the listing goes by names. The
    // Brazilian file is written first to show that the result comes back sorted.
    for (const char* name :
         {"slimdoc-davodid_pt_BR.qm", "slimdoc-davodid_de.qm", "other_fr.qm", "slimdoc-davodid_it.ts"})
        sldctest::writeFile(folder.file(name), "x");
    sda::Localizations::setCatalogueFolders({QString::fromStdString(empty.path())});
    // With no catalogue at all the list still holds "en", the language of the source texts.
    EXPECT_EQ(sda::Localizations::localizations(), QStringList{"en"});
    sda::Localizations::setCatalogueFolders(
        {QString::fromStdString(empty.path()), QString::fromStdString(folder.path())});
    // The empty folder in front does not stop the search. "other_fr.qm" fails on its prefix and
    // "slimdoc-davodid_it.ts" on its extension.
    EXPECT_EQ(sda::Localizations::localizations(), (QStringList{"de", "pt_BR"}));
    // An empty list brings the default folders back, which the check below relies on.
    sda::Localizations::setCatalogueFolders({});
    // Beside the executable, then the installed data folder.
    const QString dir = QCoreApplication::applicationDirPath();
    // cleanPath() folds the "..", so a program in /opt/x/bin looks in
    // /opt/x/share/slimdoc-davodid/translations.
    EXPECT_EQ(sda::Localizations::catalogueFolders(),
              (QStringList{dir + "/translations", QDir::cleanPath(dir + "/../share/slimdoc-davodid/translations")}));
}

} // namespace
