/*
 * Tests the texts and codes that the engine's exceptions and their error details produce. A detail
 * describes the cause, such as an errno value, an HRESULT or plain text; an exception puts its own
 * type text in front and the detail in brackets, and takes its code from the detail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/Exception.h"
#include "sldcengine/TextConversion.h"

TEST(ErrorDetail, ErrnoDescribesNumberAndSystemText)
{
    ErrnoErrorDetail detail(2);
    EXPECT_EQ(detail.code(), 2);
    // Both sides ask strerror, so the check does not depend on the wording or language of the
    // system.
    EXPECT_EQ(detail.description(), L"errno(2) - " + toUTF32(std::strerror(2)));
}

TEST(ErrorDetail, HresultPrintsUnsignedLowerHex)
{
    struct Case {
        int32_t code;
        sdstring text;
        sdstring expected;
    } cases[] = {
        {static_cast<int32_t>(0x80030002u), L"", L"HRESULT(80030002)"},
        {0x1f, L"", L"HRESULT(1f)"},
        {-1, L"disk", L"HRESULT(ffffffff) - disk"},
        {0, L"", L"HRESULT(0)"},
    };
    for (const Case& c : cases) {
        HRESULTErrorDetail detail(c.code, c.text);
        EXPECT_EQ(detail.description(), c.expected);
        EXPECT_EQ(detail.code(), c.code);
    }
}

TEST(ErrorDetail, DualJoinsBothInBrackets)
{
    DualErrorDetail detail(new ErrnoErrorDetail(2), new StringErrorDetail(L"/x"));
    // The pair reports 0 even though its first part alone would give 2, so callers can get the
    // numbers only from the description.
    EXPECT_EQ(detail.code(), 0);
    EXPECT_EQ(detail.description(), L"[" + ErrnoErrorDetail(2).description() + L",/x]");
}

TEST(Exception, DescriptionsOfClasses)
{
    EXPECT_EQ(FileSignedException().description(), L"File is signed");
    // Without a detail the code is 0 and the description has no brackets.
    EXPECT_EQ(FileSignedException().code(), 0);
    EXPECT_EQ(IOException(new StringErrorDetail(L"text")).description(), L"I/O exception [text]");
    EXPECT_EQ(OLEStorageException().description(), L"General exception");
    EXPECT_EQ(PropertySizeException().typeDescription(), L"General exception");
    EXPECT_EQ(NewVersionException(new StringErrorDetail(L"not yet supported")).description(),
              L"File created by new version of Office [not yet supported]");
    EXPECT_EQ(FileCreateException(new ErrnoErrorDetail(13)).code(), 13);
}

TEST(Exception, CaughtThroughItsBases)
{
    try {
        throw ZeroSizeXMLException(new StringErrorDetail(L""));
    } catch (ZipException& e) {
        // Caught by reference to the base class, so the object is not sliced and the text still
        // comes from the derived class.
        EXPECT_EQ(e.typeDescription(), L"Failed to extract 0 byte XML file");
        return;
    }
    FAIL();
}
