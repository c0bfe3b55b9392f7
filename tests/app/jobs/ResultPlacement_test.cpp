/*
 * Checks how an optimised result is put beside or over its original for save modes 0 to 4. A Scene
 * builds a scratch folder with an original and a smaller result, records the SHA-256 of both, and
 * prepares the settings and input that placeResult works from. Afterwards the tests hash what lies
 * at the paths, so old and new content are told apart by digest and not by name. The closing test
 * kills forked children at stepped delays and accepts the original just as one of the two complete
 * versions.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppState.h"
#include "jobs/FileNameGenerator.h"
#include "jobs/ResultPlacement.h"
#include "settings/SettingsModel.h"

using namespace sda;
using namespace sldctest;

namespace {

std::string sha256(const std::string& path)
{
    if (!fileExists(path))
        return "";
    return QCryptographicHash::hash(QByteArray::fromStdString(readFile(path)), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

struct Scene {
    ScratchDir dir;
    std::string original, temp, oldSha, newSha;
    SettingsModel settings;
    std::optional<InputFile> input;

    // mode, and where the copy or backup goes (empty: named with the naming text beside the original)
    Scene(uint64_t mode, size_t bytes, bool destinationIsInput = false)
    {
        runCommand("mkdir -p " + shellQuote(dir.file("docs")) + " " + shellQuote(dir.file("tmp")));
        original = dir.file("docs/Report.pptx");
        temp = dir.file("tmp/out.pptx");
        // With bytes = 1000 the original is 1000 + 8 = 1008 bytes and the result 500 + 9 = 509;
        // the different fill letters and endings keep the two digests apart.
        writeFile(original, std::string(bytes, 'o') + "original");
        writeFile(temp, std::string(bytes / 2, 'n') + "optimised");
        oldSha = sha256(original);
        newSha = sha256(temp);
        settings.saveFilesMode = mode;
        input = InputFile::make(QString::fromStdString(original));
        // Modes 0 and 1 use the generated name for a backup of the old content; the others get the
        // copy text, although mode 4 ends with no second file.
        const bool backup = mode == 0 || mode == 1;
        // A null text adds nothing to Report.pptx, so the approved destination becomes the
        // original's own path, which the numbering test asserts first.
        const QString text = destinationIsInput ? QString() : QString(backup ? " (Slimdoc Backup)" : " (Slimdoc Copy)");
        input->fileNameGenerator =
            FileNameGenerator::make(QString::fromStdString(dir.file("docs")), "Report.pptx", text, 1);
        input->approvedDestinationPath = input->fileNameGenerator->filePath();
    }
    // Leaves out names starting with a dot, which also drops the . and .. entries. readdir
    // promises no order, so the list is sorted before it is compared.
    std::vector<std::string> visibleFiles() const
    {
        std::vector<std::string> out;
        DIR* d = ::opendir(dir.file("docs").c_str());
        while (struct dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(e->d_name);
        ::closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST(ResultPlacement, CopyModesLeaveTheOriginalAlone)
{
    for (uint64_t mode : {2u, 3u}) {
        Scene s(mode, 1000);
        ResultPlacement placement(*s.input, s.settings);
        PlacementResult r = placement.placeResult(QString::fromStdString(s.temp));
        ASSERT_EQ(r.status, StatusSuccess);
        EXPECT_EQ(r.resultPath.toStdString(), s.dir.file("docs/Report (Slimdoc Copy).pptx"));
        EXPECT_EQ(sha256(s.original), s.oldSha);
        EXPECT_EQ(sha256(r.resultPath.toStdString()), s.newSha);
        EXPECT_FALSE(fileExists(s.temp));
        struct stat o, c;
        ::stat(s.original.c_str(), &o);
        ::stat(r.resultPath.toUtf8().constData(), &c);
        EXPECT_EQ(o.st_mtim.tv_sec, c.st_mtim.tv_sec);
    }
}

TEST(ResultPlacement, ExistingDestinationIsReplacedButTheInputNeverIs)
{
    Scene s(2, 100);
    writeFile(s.dir.file("docs/Report (Slimdoc Copy).pptx"), "older copy");
    PlacementResult r = ResultPlacement(*s.input, s.settings).placeResult(QString::fromStdString(s.temp));
    ASSERT_EQ(r.status, StatusSuccess);
    EXPECT_EQ(sha256(r.resultPath.toStdString()), s.newSha);

    // A custom folder equal to the original's folder with plain names: the destination is the
    // input itself, which is kept, and the copy is numbered.
    for (uint64_t mode : {1u, 3u}) {
        Scene same(mode, 100, true);
        ASSERT_EQ(same.input->approvedDestinationPath.toStdString(), same.original);
        PlacementResult p = ResultPlacement(*same.input, same.settings).placeResult(QString::fromStdString(same.temp));
        ASSERT_EQ(p.status, StatusSuccess) << mode;
        const std::string numbered = same.dir.file("docs/Report(1).pptx");
        // Both modes arrive at Report(1).pptx but with opposite contents: mode 3 writes the result
        // there and keeps the original, while mode 1 puts the old content there and gives the
        // original's path to the result.
        if (mode == 3) {
            EXPECT_EQ(p.resultPath.toStdString(), numbered);
            EXPECT_EQ(sha256(same.original), same.oldSha);
            EXPECT_EQ(sha256(numbered), same.newSha);
        } else {
            EXPECT_EQ(sha256(numbered), same.oldSha); // the backup
            EXPECT_EQ(sha256(same.original), same.newSha);
        }
    }
}

TEST(ResultPlacement, ReplaceModesKeepBackupsAndLeaveNoTemporaryNames)
{
    for (uint64_t mode : {0u, 4u}) {
        Scene s(mode, 1000);
        struct stat before;
        ::stat(s.original.c_str(), &before);
        PlacementResult r = ResultPlacement(*s.input, s.settings).placeResult(QString::fromStdString(s.temp));
        ASSERT_EQ(r.status, StatusSuccess) << mode;
        EXPECT_EQ(r.resultPath.toStdString(), s.original);
        EXPECT_EQ(sha256(s.original), s.newSha);
        if (mode == 0) {
            EXPECT_EQ(sha256(s.dir.file("docs/Report (Slimdoc Backup).pptx")), s.oldSha);
            // The sorted order puts the backup first because a space (0x20) comes before a dot
            // (0x2E) at the seventh character.
            EXPECT_EQ(s.visibleFiles(), (std::vector<std::string>{"Report (Slimdoc Backup).pptx", "Report.pptx"}));
        } else {
            EXPECT_EQ(s.visibleFiles(), (std::vector<std::string>{"Report.pptx"}));
        }
        struct stat after;
        ::stat(s.original.c_str(), &after);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    }
}

TEST(ResultPlacement, UniqueReplacementNamesAreTakenExclusively)
{
    ScratchDir dir;
    writeFile(dir.file("r.docx"), "x");
    // With .1 occupied the search must move on to .2, and the content check at the end shows that
    // the occupied file was not truncated while trying.
    writeFile(dir.file("r.docx.1"), "taken");
    int fd = -1;
    QString name = ResultPlacement::uniqueFileFromOriginalFile(QString::fromStdString(dir.file("r.docx")), &fd);
    EXPECT_EQ(name.toStdString(), dir.file("r.docx.2"));
    // The name comes with an open descriptor, which the caller has to close.
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(readFile(dir.file("r.docx.1")), "taken");
}

TEST(ResultPlacement, ErrorsBecomeStatuses)
{
    int64_t code;
    QString message;
    using Step = ResultPlacement::Step;
    // The same errno maps by step: ENOENT means a missing source while making the backup or moving
    // the copy, but an access failure while setting dates on either.
    EXPECT_EQ(ResultPlacement::statusForError(Step::MakeBackup, ENOENT, &code, &message), StatusReadFileMissing);
    EXPECT_EQ(ResultPlacement::statusForError(Step::SetBackupDates, ENOENT, &code, &message), StatusBackupAccessDenied);
    EXPECT_EQ(ResultPlacement::statusForError(Step::MoveCopy, ENOENT, &code, &message), StatusReadFileMissing);
    EXPECT_EQ(ResultPlacement::statusForError(Step::SetCopyDates, ENOENT, &code, &message), StatusWriteAccessDenied);
    EXPECT_EQ(ResultPlacement::statusForError(Step::ReplaceOriginal, EACCES, &code, &message),
              StatusReplaceAccessDenied);
    EXPECT_EQ(ResultPlacement::statusForError(Step::MoveCopy, ENOSPC, &code, &message), StatusInsufficientDiskSpace);
    EXPECT_EQ(ResultPlacement::statusForError(Step::MoveCopy, EIO, &code, &message), StatusOptimizedSaveError);
    EXPECT_EQ(code, EIO);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(ResultPlacement::statusForError(Step::ReadOriginalAttributes, EACCES, &code, &message),
              StatusReadAccessDenied);
    // The code held EIO from the earlier call, so zero shows that this case writes it and does not
    // leave the old value.
    EXPECT_EQ(code, 0);
}

TEST(ResultPlacement, OriginalsSurviveSigkillAtAnyPoint)
{
    // Big enough that copying takes a while, so the kills land inside each step.
    const size_t size = 4 * 1024 * 1024;
    int kills = 0;
    for (uint64_t mode : {0u, 1u, 2u, 3u, 4u}) {
        for (int delayMicros = 0; delayMicros <= 26000; delayMicros += 2000) {
            // Modes 1 and 3 run with the destination equal to the input, so the numbered names are
            // under test as well.
            Scene s(mode, size, mode == 1 || mode == 3);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child leaves through _exit, so the destructors and exit handlers it inherited
            // from the test process do not run in it.
            if (child == 0) {
                ResultPlacement(*s.input, s.settings).placeResult(QString::fromStdString(s.temp));
                ::_exit(0);
            }
            ::usleep(useconds_t(delayMicros));
            if (::kill(child, SIGKILL) == 0)
                ++kills;
            // Waiting for the child before hashing makes sure that it is no longer writing to the
            // folder.
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::string now = sha256(s.original);
            // A half-written original would have neither digest, so this check catches both loss
            // and mixing.
            ASSERT_TRUE(now == s.oldSha || now == s.newSha) << "mode " << mode << " at " << delayMicros;
            const bool replaced = now == s.newSha;
            if (mode == 2 || mode == 3) {
                ASSERT_FALSE(replaced);
            }
            // Every visible file other than the replacement's temporary ".N" name is complete.
            bool backupSeen = false;
            for (const std::string& name : s.visibleFiles()) {
                const std::string path = s.dir.file("docs/" + name);
                if (name.rfind("Report.pptx.", 0) == 0)
                    continue;
                const std::string sha = sha256(path);
                ASSERT_TRUE(sha == s.oldSha || sha == s.newSha) << name << " mode " << mode << " at " << delayMicros;
                if (path != s.original && sha == s.oldSha)
                    backupSeen = true;
            }
            // A replaced original with no old content elsewhere would mean the backup came too
            // late; it has to be complete before the new file takes the name.
            if (replaced && (mode == 0 || mode == 1)) {
                ASSERT_TRUE(backupSeen) << "mode " << mode;
            }
        }
    }
    EXPECT_GT(kills, 0);
}
