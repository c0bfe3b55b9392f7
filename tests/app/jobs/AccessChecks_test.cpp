/*
 * Checks whether a job may start on a file, given the save mode and the folders it needs. Real
 * files in a scratch folder supply the conditions, and a scripted presenter stands in for the user
 * who is asked for access. The tests compare both the returned status, where 0 means go ahead, and
 * how often the user was asked.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "AsUser.h"
#include "jobs/AccessChecks.h"
#include "jobs/OutputFileStatus.h"
#include "settings/SettingsModel.h"

using namespace sda;
using namespace sldctest;

namespace {

// Plays the user: it hands out the prepared answers in order and records the paths it was asked
// about. Once the answers run out it returns nullopt, which is a cancel, so a repeated question
// cannot loop forever.
class ScriptedPresenter : public AccessRequestPresenter {
public:
    std::vector<std::optional<QString>> answers;
    QStringList asked;
    std::optional<QString> requestUserAccess(const QString& path, bool) override
    {
        asked << path;
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

} // namespace

TEST(AccessChecks, MissingFoldersGiveTheirRoleStatus)
{
    resetAppState();
    ScratchDir dir;
    writeFile(dir.file("a.pdf"), "x");
    auto input = InputFile::make(QString::fromStdString(dir.file("a.pdf")));
    const QString gone = QString::fromStdString(dir.file("gone"));
    // The same missing folder is set for all four modes. Only the two that write to a custom
    // folder may notice it, and each must name its own role, copy target or backup.
    struct Row {
        uint64_t mode;
        int64_t expected;
    } rows[] = {{SaveModeCopyInCustomFolder, StatusWriteFolderMissing},
                {SaveModeReplaceWithBackupInCustomFolder, StatusBackupFolderMissing},
                {SaveModeCopyInSameFolder, 0},
                {SaveModeReplaceWithoutBackup, 0}};
    for (const Row& r : rows) {
        SettingsModel s;
        s.saveFilesMode = r.mode;
        s.customTargetPaths = {gone};
        ScriptedPresenter presenter; // cancels
        EXPECT_EQ(AccessChecks::canOptimizeFile(*input, s, &presenter), r.expected) << r.mode;
        // A mode that does not use the folder must not bother the user, so the expected number of
        // questions follows from the expected status.
        EXPECT_EQ(presenter.asked.size(), r.expected ? 1 : 0);
        if (r.expected) {
            EXPECT_EQ(presenter.asked.first(), gone);
        }
    }
}

TEST(AccessChecks, GrantingAnotherFolderAsksAgain)
{
    resetAppState();
    ScratchDir dir;
    writeFile(dir.file("a.pdf"), "x");
    auto input = InputFile::make(QString::fromStdString(dir.file("a.pdf")));
    SettingsModel s;
    s.saveFilesMode = SaveModeCopyInCustomFolder;
    s.customTargetPaths = {QString::fromStdString(dir.file("gone"))};
    ScriptedPresenter presenter;
    // The first answer grants a folder that exists but is not the one asked for, the second
    // cancels. Two questions show that the wrong grant was not accepted, and the final status is
    // still that of the missing folder.
    presenter.answers = {QString::fromStdString(dir.path()), std::nullopt};
    EXPECT_EQ(AccessChecks::canOptimizeFile(*input, s, &presenter), StatusWriteFolderMissing);
    EXPECT_EQ(presenter.asked.size(), 2);
}

TEST(AccessChecks, InputFileMissingOrUnreadable)
{
    resetAppState();
    ScratchDir dir;
    writeFile(dir.file("a.pdf"), "x");
    auto input = InputFile::make(QString::fromStdString(dir.file("a.pdf")));
    SettingsModel s;
    s.saveFilesMode = SaveModeCopyInSameFolder;
    ::unlink(dir.file("a.pdf").c_str());
    EXPECT_EQ(AccessChecks::canOptimizeFile(*input, s), StatusReadFileMissing);
    // A folder that cannot be searched: 531 without asking.
    runCommand("mkdir -p " + shellQuote(dir.file("locked")));
    writeFile(dir.file("locked/b.pdf"), "x");
    // The input is made while its folder can still be searched; the permissions are tightened only
    // afterwards.
    auto locked = InputFile::make(QString::fromStdString(dir.file("locked/b.pdf")));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.file("locked").c_str(), 0700);
    // The outer folder is open to others and the inner one is not, so the unprivileged user is
    // stopped exactly at "locked". The verdict comes back as one int, with 0 for a denied status
    // and no question asked.
    const int result = runUnprivileged([&] {
        SettingsModel copy;
        copy.saveFilesMode = SaveModeReplaceWithoutBackup;
        ScriptedPresenter presenter;
        const int64_t st = AccessChecks::canOptimizeFile(*locked, copy, &presenter);
        // The folder check fails first for an unprivileged user: the folder is not writable.
        return (st == StatusReplaceAccessDenied || st == StatusReadAccessDenied) && presenter.asked.isEmpty() ? 0 : 1;
    });
    ::chmod(dir.file("locked").c_str(), 0755);
    EXPECT_EQ(result, 0);
    // With the folder open again the same input passes, so the denial came from the permissions
    // and not from the file.
    EXPECT_EQ(AccessChecks::canOptimizeFile(*locked, s), 0);
}
