/*
 * Follows files through a job's lists: the type found for a file, the constraints that admit it to
 * the input list, the status recorded for its output, and the stored list of results. Most tests
 * use small scratch files whose first bytes imitate a format. The parameterised test at the end
 * joins the parts: it adds a file as the main view does, under an unprivileged user, and then runs
 * the real engine service on it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

#include "AppState.h"
#include "AsUser.h"
#include "jobs/AccessChecks.h"
#include "jobs/InputFilesList.h"
#include "jobs/Optimizer.h"
#include "jobs/OutputFileStatus.h"
#include "jobs/OutputFilesList.h"
#include "jobs/TypeIdentifiers.h"
#include "settings/SettingsModel.h"
#include "settings/UserDefaults.h"

using namespace sda;
using namespace sldctest;

namespace {

// Returns the full path, so a file can be created right where a path is expected.
QString makeFile(const ScratchDir& dir, const std::string& name, const std::string& bytes)
{
    writeFile(dir.file(name), bytes);
    return QString::fromStdString(dir.file(name));
}

// These carry little more than the opening signature of their format, enough to be recognised by
// content but not to be a real document.
const std::string kPdf = "%PDF-1.4\n%%EOF\n";
const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg";
const std::string kPng = "\x89PNG\r\n\x1A\n png";
const std::string kZip = std::string("PK\x03\x04", 4) + "zip";

} // namespace

TEST(TypeIdentifiers, ContentDecidesOverTheExtension)
{
    ScratchDir dir;
    EXPECT_EQ(TypeIdentifiers::typeIdentifierOfFile(makeFile(dir, "a.pdf", kPdf)), "com.adobe.pdf");
    // The name says PDF but the content does not, so the result is plain data and not the type of
    // the extension.
    EXPECT_EQ(TypeIdentifiers::typeIdentifierOfFile(makeFile(dir, "fake.pdf", "hello")), "public.data");
    EXPECT_EQ(TypeIdentifiers::typeIdentifierOfFile(makeFile(dir, "A.JPG", kJpeg)), "public.jpeg");
    // A ZIP signature is common to many formats, so here the extension decides which one it is.
    // ZIP content is what lets ".docx" count.
    EXPECT_EQ(TypeIdentifiers::typeIdentifierOfFile(makeFile(dir, "d.docx", kZip)),
              "org.openxmlformats.wordprocessingml.document");
    EXPECT_EQ(TypeIdentifiers::typeIdentifierOfFile(makeFile(dir, "w.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")),
              "public.data");
    // A missing file gives a null string, which differs from the type given for unknown content.
    EXPECT_TRUE(TypeIdentifiers::typeIdentifierOfFile(dir.file("missing.pdf").c_str()).isNull());
    // Without content to ask, the name is all there is.
    EXPECT_EQ(TypeIdentifiers::typeIdentifierOfFile(makeFile(dir, "empty.docx", "")),
              "org.openxmlformats.wordprocessingml.document");
    EXPECT_EQ(TypeIdentifiers::typeIdentifierOfFile(QString::fromStdString(dir.path())), "public.folder");
}

TEST(InputFilesList, ConstraintsKeepFilesUniqueAndSupported)
{
    resetAppState();
    ScratchDir dir;
    InputFilesList list;
    list.setConstraintsForAdding({std::make_shared<InputFilesListFileUniqueConstraint>(),
                                  std::make_shared<InputFilesListFilesTypesConstraint>(),
                                  std::make_shared<InputFilesListFilesCountConstraint>()});
    // Counts notifications, to show that a whole batch reports one change and a refused file none.
    int changes = 0;
    list.didChange = [&](const InputFilesList&) { ++changes; };
    const QString pdf = makeFile(dir, "a.pdf", kPdf), fake = makeFile(dir, "fake.pdf", "no"),
                  png = makeFile(dir, "b.png", kPng), txt = makeFile(dir, "c.txt", "text");
    // Seven paths go in and two stay. The repeated a.pdf and its "/./" spelling are the same file,
    // fake.pdf and c.txt fail on type, and the relative path is refused. The call still returns
    // true because something was added.
    EXPECT_TRUE(
        list.addFiles({pdf, pdf, fake, txt, png, "relative.pdf", QString::fromStdString(dir.path()) + "/./a.pdf"}));
    EXPECT_EQ(list.filesCount(), 2u);
    EXPECT_EQ(list.totalFilesSize(), uint64_t(kPdf.size() + kPng.size()));
    EXPECT_FALSE(list.addFile(pdf));
    EXPECT_EQ(changes, 1);
    // The size total must follow the removal, and b.png moves from index 1 to 0.
    list.removeFileAtIndex(0);
    EXPECT_EQ(list.totalFilesSize(), uint64_t(kPng.size()));
    EXPECT_EQ(list.indexOfFile(png), std::optional<size_t>(0));
    EXPECT_FALSE(list.inputFileAtIndex(5).has_value());
    list.removeAllFiles();
    EXPECT_EQ(list.totalFilesSize(), 0u);
    // One change each for the batch, the single removal and the clearing; the refused addFile
    // added nothing.
    EXPECT_EQ(changes, 3);
}

// The rows show a limit of 10000 files. With 9995 listed there is room for 5 of 10, and the answer
// decides between taking those 5 or none. A full list still asks, with room 0, but nothing can be
// added even on yes. The value -1 means that no question is expected.
TEST(InputFilesList, CountConstraintAsksWithTheRoomLeft)
{
    struct Row {
        int64_t inList, adding;
        bool answer;
        int64_t expectedRoom;
        int64_t added;
    } rows[] = {{9995, 10, true, 5, 5}, {9995, 10, false, 5, 0}, {10000, 3, true, 0, 0}, {10, 10, true, -1, 10}};
    for (const Row& r : rows) {
        InputFilesList list;
        // Fill the list without constraints; the files do not need to exist for counting.
        ScratchDir dir;
        writeFile(dir.file("f"), "x");
        QStringList paths;
        for (int64_t i = 0; i < r.inList; ++i)
            paths << QString::fromStdString(dir.file("f"));
        // The same path is repeated thousands of times, which works because this list has no
        // uniqueness constraint.
        InputFilesList filled(paths);
        auto count = std::make_shared<InputFilesListFilesCountConstraint>();
        // Starts at a value that cannot be a room, so an unasked question can be told from one
        // asked with room 0.
        int64_t asked = -1;
        count->delegate = [&](int64_t room) {
            asked = room;
            return r.answer;
        };
        QStringList batch;
        for (int64_t i = 0; i < r.adding; ++i)
            batch << QString::fromStdString(dir.file("f"));
        QStringList passed = count->satisfied(batch, filled, false);
        EXPECT_EQ(asked, r.expectedRoom) << r.inList;
        EXPECT_EQ(passed.size(), r.added) << r.inList;
        // The flag reports that the batch went over the limit, whatever the answer was; 9995 files
        // alone would not exceed it.
        EXPECT_EQ(filled.countConstraintOverload(), r.expectedRoom >= 0);
        // A silent check never asks.
        asked = -1;
        count->satisfied(batch, filled, true);
        EXPECT_EQ(asked, -1);
    }
}

TEST(InputFilesList, CopiesAreIndependent)
{
    resetAppState();
    ScratchDir dir;
    InputFilesList list({makeFile(dir, "a.pdf", kPdf)});
    InputFilesList copy = list.copy();
    // The callback gets a reference, so this changes the copy's own entry; a shared entry would
    // show up in the original too.
    copy.enumerateFiles([](InputFile& f, size_t, bool&) { f.approvedDestinationPath = "/elsewhere"; });
    EXPECT_TRUE(list.inputFileAtIndex(0)->approvedDestinationPath.isEmpty());
    EXPECT_EQ(copy.inputFileAtIndex(0)->approvedDestinationPath, "/elsewhere");
    EXPECT_EQ(copy.totalFilesSize(), list.totalFilesSize());
}

TEST(OutputFile, StatusesOutsideTheTableBecomeTheGenericFailure)
{
    // 300 is no known status, so it becomes StatusUnexpected and the code 7 and text "m" are
    // dropped with it. Passing StatusUnexpected itself, as done below, keeps both.
    auto odd = OutputFile::make("/o", "/i", 10, 300, 7, "m", false);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->status(), StatusUnexpected);
    EXPECT_EQ(odd->additionalStatusCode(), 0);
    EXPECT_TRUE(odd->additionalStatusMessage().isNull());
    EXPECT_EQ(OutputFile::make("/o", "/i", 10, 2000, 7, "m", false)->status(), StatusUnexpected);
    auto generic = OutputFile::make("/o", "/i", 10, StatusUnexpected, 7, "boom", false);
    EXPECT_EQ(generic->additionalStatusCode(), 7);
    EXPECT_EQ(generic->additionalStatusMessage(), "boom");
    // Not being reduced is an outcome without an engine code, so the 7 is dropped; StatusError
    // keeps it.
    auto plain = OutputFile::make("/o", "/i", 10, StatusNotReduced, 7, QString(), false);
    EXPECT_EQ(plain->additionalStatusCode(), 0);
    EXPECT_EQ(OutputFile::make("/o", "/i", 10, StatusError, 7, QString(), false)->additionalStatusCode(), 7);
    // An output without a path is not made at all, so callers must check the result before using
    // it.
    EXPECT_FALSE(OutputFile::make("", "/i", 10, StatusSuccess, 0, QString(), false).has_value());
    // A result whose file is gone reports the input size.
    EXPECT_EQ(OutputFile::make("/nonexistent/x", "/i", 1234, StatusSuccess, 0, QString(), false)->size(), 1234u);
}

// Warning and error texts come from separate functions, and a null string means that the status
// has no text of that sort. StatusBackupSaveError has only an error text, StatusUnexpected has
// both.
TEST(OutputFile, StatusTexts)
{
    EXPECT_EQ(outputFileWarningStatusToString(StatusUnexpected), "Unexpected exception.");
    EXPECT_EQ(outputFileWarningStatusToString(StatusCancelled), "Optimization cancelled.");
    EXPECT_EQ(outputFileWarningStatusToString(StatusBackupFileOpen),
              "Cannot write backup file (file is open in another program).");
    EXPECT_TRUE(outputFileWarningStatusToString(StatusBackupSaveError).isNull());
    EXPECT_TRUE(outputFileWarningStatusToString(StatusSuccess).isNull());
    // The generic failure has no sentence of its own, so only the code and message appear; other
    // errors put theirs in front.
    EXPECT_EQ(outputFileErrorStatusToString(StatusUnexpected, 3, "x"), "Error code [3]. Error message [x].");
    EXPECT_EQ(outputFileErrorStatusToString(StatusBackupSaveError, 13, "denied"),
              "Unable to save original file in backup folder. Error code [13]. Error message [denied].");
    EXPECT_TRUE(outputFileErrorStatusToString(StatusNotReduced, 0, QString()).isNull());
}

TEST(OutputFilesList, TotalsAndTheSuccessFlag)
{
    ScratchDir dir;
    // A real file of the wanted length is written because the output's size is taken from disk;
    // the input size is just a number passed in.
    auto result = [&](const char* name, size_t bytes, uint64_t input, int64_t status) {
        writeFile(dir.file(name), std::string(bytes, 'x'));
        return *OutputFile::make(QString::fromStdString(dir.file(name)), "/in", input, status, 0, QString(), false);
    };
    OutputFilesList nine;
    // 906 of 1000 bytes saves 9.4 percent, which is not enough to count as a success even though
    // the status is StatusSuccess.
    nine.addOutputFile(result("a", 906, 1000, StatusSuccess));
    EXPECT_FALSE(nine.isContainSuccessfullyOptimizedFiles());
    EXPECT_FALSE(nine.isContainFailedOptimizedFiles());
    // This file saves 9.5 percent and sets the flag, although the two together save only 9.45
    // percent.
    nine.addOutputFile(result("b", 905, 1000, StatusSuccess));
    EXPECT_TRUE(nine.isContainSuccessfullyOptimizedFiles());
    // A file that was not reduced counts as failed, and its 10 bytes still enter the totals. The
    // success flag and the failure flag can both be set.
    nine.addOutputFile(result("c", 10, 1000, StatusNotReduced));
    EXPECT_TRUE(nine.isContainFailedOptimizedFiles());
    EXPECT_EQ(nine.totalFilesSize(), 906u + 905u + 10u);
    EXPECT_EQ(nine.totalInputFilesSize(), 3000u);
}

TEST(OutputFilesList, StoreAndRestore)
{
    ScratchDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    OutputFilesListPersistenceManager store(defaults, "outputFiles");
    OutputFilesList list;
    list.addOutputFile(*OutputFile::make("/o/a.pdf", "/i/a.pdf", 100, StatusSuccess, 0, QString(), true));
    list.addOutputFile(*OutputFile::make("/o/b.pdf", "/i/b.pdf", 50, StatusError, 9, "bad", false));
    store.storeOutputFilesList(list);
    // A new UserDefaults object on the same file proves that storing wrote to disk without a
    // further call.
    UserDefaults reread(dir.file("d.plist"));
    QVariantList stored = reread.objectForKey("outputFiles").toList();
    ASSERT_EQ(stored.size(), 2);
    // A stored status outside the table goes through the same rule as a new one: the entry is kept
    // as StatusUnexpected and its code 4 becomes 0.
    stored.append(QVariantMap{{"kInputFilePathKey", "/i/c"},
                              {"kOutputFilePathKey", "/o/c"},
                              {"kInputFileSizeKey", 5},
                              {"kOutputFileStatusKey", 1234},
                              {"kOutputFileAdditionalStatusCodeKey", 4},
                              {"kOutputFileAdditionalStatusMessageKey", "m"}});
    // This entry, with an input size of 0 and no status, and the string after it are both
    // unusable. Of five stored items three remain.
    stored.append(QVariantMap{{"kInputFilePathKey", "/i/d"}, {"kOutputFilePathKey", "/o/d"}, {"kInputFileSizeKey", 0}});
    stored.append(QStringLiteral("junk"));
    reread.setObject("outputFiles", stored);
    OutputFilesListPersistenceManager restored(reread, "outputFiles");
    auto back = restored.restoredOutputFilesList();
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->filesCount(), 3u);
    EXPECT_TRUE(back->outputFileAtIndex(0)->isFlattened());
    EXPECT_EQ(back->outputFileAtIndex(1)->additionalStatusMessage(), "bad");
    EXPECT_EQ(back->outputFileAtIndex(2)->status(), StatusUnexpected);
    EXPECT_EQ(back->outputFileAtIndex(2)->additionalStatusCode(), 0);
    // Storing an empty list removes the key, so a later start finds nothing to restore instead of
    // an empty list.
    restored.storeOutputFilesList(OutputFilesList());
    EXPECT_FALSE(UserDefaults(dir.file("d.plist")).objectForKey("outputFiles").isValid());
}

namespace {

// A file the user chose, as the main view's list takes it: either in the list, and then the job
// gives it a status, or refused with a report of why.
struct ChosenFileCase {
    const char* name;
    const char* fileName;
    std::string bytes;
    // Applied after the bytes are written, so that a file without any permissions can still be
    // filled.
    mode_t mode;
    bool taken;
    bool reported; // refused as content of another type than the name says
    int64_t status; // what the job records for it (the access check's, else the engine's)
};

class ChosenFile : public ::testing::TestWithParam<ChosenFileCase> { };

// What the user meets in the list, for the check's user: taken, reported, access-check status.
struct AddOutcome {
    bool taken = false;
    bool reported = false;
    int64_t checkStatus = 0;
    // Packs the outcome into the single int that runUnprivileged hands back. Bit 0 is taken, bit 1
    // is reported, and the status sits above them, counted from 512 and raised by one so that 512
    // itself differs from none. A taken file with status 531 gives 1 + (20 << 2) = 81.
    int code() const
    {
        return (taken ? 1 : 0) | (reported ? 2 : 0) | int(checkStatus ? checkStatus - 512 + 1 : 0) << 2;
    }
};

// Repeats the steps of the main view for one path: install the constraints, ask as a drag would,
// add, and run the access check only on a file that got in.
AddOutcome addAsTheMainViewDoes(const QString& path)
{
    InputFilesList list;
    // Held by name because it is needed three times: for its callback and in both constraint
    // lists.
    auto types = std::make_shared<InputFilesListFilesTypesConstraint>();
    AddOutcome outcome;
    types->filesOfAnotherTypeRefused = [&](const QStringList& refused) {
        outcome.reported = refused == QStringList{path};
    };
    list.setConstraintsForAdding({std::make_shared<InputFilesListFileUniqueConstraint>(), types,
                                  std::make_shared<InputFilesListFilesCountConstraint>()});
    // The drag check uses the type constraint alone, leaving uniqueness and count to the actual
    // adding.
    list.setConstraintsForChecking({types});
    // The drag over the window says the same as the adding.
    const bool droppable = list.isFilesCanBeAdded({path});
    list.addFiles({path});
    // Both answers must agree: a file that could be dropped but not added, or added but not
    // dropped, counts as not taken and fails the case.
    outcome.taken = list.filesCount() == 1 && droppable;
    if (outcome.taken) {
        SettingsModel settings = SettingsModel::defaultSettings();
        // Saving beside the input means that the check also looks at the scratch folder, which the
        // test has opened for writing.
        settings.saveFilesMode = SaveModeCopyInSameFolder;
        outcome.checkStatus = AccessChecks::canOptimizeFile(*list.inputFileAtIndex(0), settings);
    }
    return outcome;
}

TEST_P(ChosenFile, IsListedWithItsStatusOrReported)
{
    const ChosenFileCase& row = GetParam();
    resetAppState();
    ScratchDir dir;
    // The unprivileged user writes the optimised copy beside the file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const QString path = makeFile(dir, row.fileName, row.bytes);
    ASSERT_EQ(::chmod(path.toUtf8().constData(), row.mode), 0);

    // Root can read a file with mode 0000, so the access check has to run as a user for whom the
    // permissions count.
    const int code = runUnprivileged([&] { return addAsTheMainViewDoes(path).code(); });
    AddOutcome expected;
    expected.taken = row.taken;
    expected.reported = row.reported;
    // Only this status comes from the access check. The other non-zero ones are given by the
    // engine later, so at this point the check must report 0 for them.
    const bool deniedByCheck = row.status == StatusReadAccessDenied;
    expected.checkStatus = deniedByCheck ? row.status : 0;
    ASSERT_EQ(code, expected.code()) << "taken, reported and the access check's status, as the user";
    // A refused file never becomes a job and a denied one ends at the check, so neither reaches
    // the engine.
    if (!row.taken || deniedByCheck)
        return;

    // The rest of the job: the engine service says what it makes of the file.
    Optimizer::setServiceExecutable(SLDC_SERVICE_PATH);
    InputFilesList list({path});
    SettingsModel settings = SettingsModel::defaultSettings();
    settings.saveFilesMode = SaveModeCopyInSameFolder;
    // Optimizer works from the list and settings given here, which must exist until the job has
    // finished.
    auto job = Optimizer::make(&list, &settings);
    ASSERT_TRUE(job);
    job->start();
    // The job runs apart from this thread, so the outputs may be read only after the wait; a
    // minute's limit turns a hanging service into a failure.
    ASSERT_TRUE(job->waitUntilFinished(std::chrono::seconds(60)));
    ASSERT_TRUE(job->outputFiles());
    ASSERT_EQ(job->outputFiles()->filesCount(), 1u);
    EXPECT_EQ(job->outputFiles()->outputFileAtIndex(0)->status(), row.status);
}

// An empty file has no content to contradict its name, so both empty files enter the list and only
// the engine rejects them. The picture named ".pdf" does have contradicting content and is
// reported instead; its status of 0 is never compared with an output.
INSTANTIATE_TEST_SUITE_P(
    Files, ChosenFile,
    ::testing::Values(ChosenFileCase{"unreadable", "letter.pdf", kPdf, 0000, true, false, StatusReadAccessDenied},
                      ChosenFileCase{"zero_bytes_pdf", "empty.pdf", "", 0644, true, false, StatusTypeNotSupported},
                      ChosenFileCase{"zero_bytes_docx", "empty.docx", "", 0644, true, false, StatusTypeNotSupported},
                      ChosenFileCase{"renamed_to_another_type", "picture.pdf", kPng, 0644, false, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
