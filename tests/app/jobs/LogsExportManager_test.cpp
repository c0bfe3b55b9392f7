/*
 * Checks the CSV export of results in two ways: whole files are exported to a scratch folder and
 * read back by Python's csv module, so an independent parser judges the quoting, and single fields
 * are compared as strings. A last case makes the write fail and expects an error text.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "jobs/LogsExportManager.h"

using namespace sda;
using namespace sldctest;

TEST(LogsExportManager, RowsByStatusParseWithPythonCsv)
{
    ScratchDir dir;
    auto out = [&](const char* name, size_t bytes) {
        writeFile(dir.file(name), std::string(bytes, 'x'));
        return QString::fromStdString(dir.file(name));
    };
    // Sizes matter as much as the given status: 90 of 100 bytes reads back as Success, while 100
    // of 100 reads back as NotReduced with an optimised size of 0, though both rows are made with
    // StatusSuccess. The last path starts with a slash, not with its equals sign, so it comes back
    // without an apostrophe.
    std::vector<OutputFile> files = {
        *OutputFile::make(out("small, \"odd\".pdf", 90), "/in/a,\"b\".pdf", 100, StatusSuccess, 0, QString(), false),
        *OutputFile::make(out("same.pdf", 100), "/in/same.pdf", 100, StatusSuccess, 0, QString(), false),
        *OutputFile::make(out("done.pdf", 100), "/in/done.pdf", 100, StatusAlreadyOptimized, 0, QString(), false),
        *OutputFile::make(out("cancel.pdf", 100), "/in/=SUM(A1).pdf", 100, StatusCancelled, 0, QString(), false),
    };
    const std::string csv = dir.file("export.csv");
    ASSERT_TRUE(LogsExportManager::exportFilesOutput(files, csv));
    int status = 0;
    std::string outText =
        python("import csv\n"
               "rows = list(csv.reader(open(" +
                   pyString(csv) +
                   ", newline='', encoding='utf-8')))\n"
                   "assert rows[0] == ['Original Path','Optimized Path','Original Size','Optimized "
                   "Size','Status','Details'], rows[0]\n"
                   "assert len(rows) == 5 and all(len(r) == 6 for r in rows), rows\n"
                   "assert rows[1][0] == '/in/a,\"b\".pdf' and rows[1][1].endswith('small, \"odd\".pdf'), rows[1]\n"
                   "assert rows[1][2:] == ['100','90','Success',''], rows[1]\n"
                   "assert rows[2][3:5] == ['0','NotReduced'], rows[2]\n"
                   "assert rows[3][1] == '' and rows[3][4] == 'Failed' and rows[3][5] == 'File already optimized by "
                   "Slimdoc.', rows[3]\n"
                   "assert rows[4][0] == '/in/=SUM(A1).pdf', rows[4]\n"
                   "assert rows[4][1] == '' and rows[4][4] == 'Canceled', rows[4]\n",
               &status);
    // A failed assert makes Python exit with a non-zero status.
    EXPECT_EQ(status, 0) << outText;
}

TEST(LogsExportManager, FieldsAreQuotedAndFormulasNeutralised)
{
    EXPECT_EQ(LogsExportManager::csvField("plain"), "plain");
    EXPECT_EQ(LogsExportManager::csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(LogsExportManager::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(LogsExportManager::csvField("line\nbreak"), "\"line\nbreak\"");
    EXPECT_EQ(LogsExportManager::csvField("=1+2"), "'=1+2");
    EXPECT_EQ(LogsExportManager::csvField("@cmd"), "'@cmd");
    // The apostrophe lands inside the quotes, which the comma alone makes necessary.
    EXPECT_EQ(LogsExportManager::csvField("-x,y"), "\"'-x,y\"");
    EXPECT_EQ(LogsExportManager::exportText({}).toStdString(),
              "Original Path,Optimized Path,Original Size,Optimized Size,Status,Details");
}

TEST(LogsExportManager, WriteErrorsAreReported)
{
    ScratchDir dir;
    // A plain file stands where the export path needs a folder, so the write fails whatever rights
    // the user has.
    writeFile(dir.file("file"), "x");
    std::string error;
    EXPECT_FALSE(LogsExportManager::exportFilesOutput({}, dir.file("file/export.csv"), &error));
    EXPECT_FALSE(error.empty());
}
