/*
 * Runs PDFFileLogger against a scratch home folder and reads back the CSV it writes, then checks
 * its record iteration and its text forms of PDF objects and colour spaces. The file tests set an
 * id, a name and records, call write and compare whole lines, so the column order is part of what
 * they pin. The other tests stay in memory and need no fixture.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "pdf/PDFFileLogger.h"
#include "pdfl/PdfImage.h"

#include <cstdlib>

namespace {

// The log goes to Documents below HOME, so HOME is pointed at the scratch folder for the length of
// a test and put back afterwards.
class PDFFileLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid after the variable changes.
        m_home = home ? home : "";
        setenv("HOME", m_dir.path().c_str(), 1);
    }
    void TearDown() override { setenv("HOME", m_home.c_str(), 1); }
    std::string logText(const std::string& id)
    {
        return sldctest::readFile(m_dir.path() + "/Documents/" + id + "_PDF_log.csv");
    }

    sldctest::ScratchDir m_dir;
    std::string m_home;
};

TEST_F(PDFFileLoggerTest, LinesFollowTheHeaderAndSkipUnlistedRecords)
{
    PDFFileLogger log;
    log.setUniqueId(L"run1");
    // The comma would start a new CSV column, so the log shows it as an underscore.
    log.setFileName(L"a,b.pdf");
    log.setFileSizes(1000, 800);
    PDFFileLogger::PDFImageData r;
    r.imageSizeBefore = 500;
    r.imageSizeAfter = 300;
    r.colourSpace = "DeviceRGB";
    r.filter = "DCTDecode";
    r.multipleFilters = true;
    r.asciiFilterState = 2;
    log.addImageData(r);
    PDFFileLogger::PDFImageData hidden;
    // A record with this flag set gets no line; the exact comparison below would fail on an extra
    // one.
    hidden.notListed2 = true;
    log.addImageData(hidden);
    log.write();
    std::string text = logText("run1");
    std::string header = toUTF8(PDFFileLogger::kHeaderLine);
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(text.substr(header.size()),
              "a_b.pdf,1000,800,500,300,,,,DeviceRGB,,DCTDecode,Y,ASCII DISABLED,,,,,,,,,,\n");

    // A second file under the same id appends below the same header.
    PDFFileLogger second;
    second.setUniqueId(L"run1");
    second.setFileName(L"c.pdf");
    PDFFileLogger::PDFImageData plain;
    // State 1 prints Y in the column where state 2 prints ASCII DISABLED.
    plain.asciiFilterState = 1;
    second.addImageData(plain);
    second.write();
    std::string both = logText("run1");
    // The search starts at 1 to step over the header at position 0, so a hit would mean that it
    // was written twice.
    EXPECT_EQ(both.find(header, 1), std::string::npos);
    EXPECT_NE(both.find("c.pdf,0,0,0,0,,,,,,,,Y,"), std::string::npos);
}

TEST_F(PDFFileLoggerTest, EmptyLogStillWritesTheHeaderAndIdsStayInTheFolder)
{
    PDFFileLogger log;
    // Slashes become underscores while the dots stay, so the id remains a single file name inside
    // Documents.
    log.setUniqueId(L"../x/y");
    log.write();
    EXPECT_EQ(logText(".._x_y"), toUTF8(PDFFileLogger::kHeaderLine));
}

TEST(PDFFileLoggerRecords, NextWalksTheRecordsInOrder)
{
    PDFFileLogger log;
    log.setUniqueId(L"id");
    for (int i = 0; i < 3; ++i) {
        PDFFileLogger::PDFImageData r;
        r.imageSizeBefore = i;
        log.addImageData(r);
    }
    log.reset();
    for (int i = 0; i < 3; ++i) {
        PDFFileLogger::PDFImageData* r = log.next();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->imageSizeBefore, i);
        // Written through the returned pointer and read again after reset, which shows that next
        // hands out the stored record and not a copy.
        r->imageSizeAfter = 10 + i;
    }
    EXPECT_EQ(log.next(), nullptr);
    log.reset();
    EXPECT_EQ(log.next()->imageSizeAfter, 10);
}

TEST(PDFFileLoggerText, PrintableObjectsAndColourSpaces)
{
    pdfl::Object a = pdfl::Object::newArray();
    a.append(pdfl::Object::newInteger(1));
    a.append(pdfl::Object::newReal(2.5));
    a.append(pdfl::Object::newName("X"));
    EXPECT_EQ(PDFFileLogger::cosObjToString(a), "[1 2.500000 /X]");
    EXPECT_EQ(PDFFileLogger::cosObjToString(pdfl::Object::newArray()), "[]");
    EXPECT_EQ(PDFFileLogger::cosObjToString(pdfl::Object::newDictionary()), "<< >>");
    pdfl::Object d = pdfl::Object::newDictionary();
    // Dictionary keys are printed without a slash, while name values keep theirs, as in the array
    // above.
    d.put("K", pdfl::Object::newBoolean(true));
    EXPECT_EQ(PDFFileLogger::cosObjToString(d), "<< K true >>");
    EXPECT_EQ(PDFFileLogger::cosObjToString(pdfl::Object()), "Null");
    EXPECT_EQ(PDFFileLogger::cosObjToString(pdfl::Object::newString("ab")), "(ab)");
    // Deep nesting (as objects that refer to themselves give) is cut.
    pdfl::Object deep = pdfl::Object::newArray();
    for (int i = 0; i < 40; ++i) {
        pdfl::Object outer = pdfl::Object::newArray();
        outer.append(deep);
        deep = outer;
    }
    EXPECT_NE(PDFFileLogger::cosObjToString(deep).find("..."), std::string::npos);

    pdfl::ColourSpace icc;
    icc.family = "ICCBased";
    // An ICC space is described by its component count, an Indexed one by its base space.
    icc.components = 3;
    EXPECT_EQ(PDFFileLogger::getColourSpaceDescription(icc), "ICCBased[3]");
    pdfl::ColourSpace indexed;
    indexed.family = "Indexed";
    indexed.baseFamily = "DeviceRGB";
    indexed.baseComponents = 3;
    EXPECT_EQ(PDFFileLogger::getColourSpaceDescription(indexed), "Indexed(DeviceRGB)");
}

} // namespace
