// The numbers behind the code names are what hosts and stored tags rely on; they never move.
#include <gtest/gtest.h>

#include "sldcengine/EngineCodes.h"
#include "sldcengine/Settings.h"

using namespace sldcengine;

// Each name is compared with a literal number rather than with another constant, so renumbering an
// enumeration in the headers fails here. A number has meaning only within its own group: 1 is
// STATE_DONE, ERROR_PDF_OPEN_OR_SAVE and OEC_NOT_SMALLER at once. The TIFF conditions exist in two
// groups with different values, for instance 1000 as OEC_TIFF_COMPRESSED and 16 as
// ERROR_TIFF_COMPRESSED, so one cannot be passed on as the other without a translation.
TEST(EngineCodes, NumbersStayAsHostsKnowThem)
{
    const struct {
        // Kept as text so that a failure names the code, which the bare number could not do.
        const char* name;
        int value;
        int number;
    } codes[] = {
        {"STATE_NONE", STATE_NONE, 0},
        {"STATE_DONE", STATE_DONE, 1},
        {"STATE_FAILED", STATE_FAILED, 2},
        {"STATE_NOT_HANDLED", STATE_NOT_HANDLED, 3},
        {"ERROR_PDF_OPEN_OR_SAVE", ERROR_PDF_OPEN_OR_SAVE, 1},
        {"ERROR_PDF_PORTFOLIO", ERROR_PDF_PORTFOLIO, 2},
        {"ERROR_SIGNED", ERROR_SIGNED, 3},
        {"ERROR_TAGGING", ERROR_TAGGING, 4},
        {"ERROR_NOT_REDUCED", ERROR_NOT_REDUCED, 5},
        {"ERROR_ENCRYPTED", ERROR_ENCRYPTED, 6},
        {"ERROR_PICTURE_FAILED", ERROR_PICTURE_FAILED, 7},
        {"ERROR_NOT_SUPPORTED", ERROR_NOT_SUPPORTED, 8},
        {"ERROR_GENERAL", ERROR_GENERAL, 9},
        {"ERROR_NEW_VERSION", ERROR_NEW_VERSION, 10},
        {"ERROR_ALREADY_OPTIMIZED", ERROR_ALREADY_OPTIMIZED, 11},
        {"ERROR_OLD_VERSION", ERROR_OLD_VERSION, 12},
        {"ERROR_MISSING_VERSION_DATA", ERROR_MISSING_VERSION_DATA, 15},
        {"ERROR_TIFF_COMPRESSED", ERROR_TIFF_COMPRESSED, 16},
        {"ERROR_TIFF_UNSUPPORTED_TAGS", ERROR_TIFF_UNSUPPORTED_TAGS, 17},
        {"ERROR_NO_SPACE_OR_MEMORY", ERROR_NO_SPACE_OR_MEMORY, 18},
        {"ERROR_TIFF_COPY_FAILED", ERROR_TIFF_COPY_FAILED, 21},
        {"ERROR_PDF_LIBRARY", ERROR_PDF_LIBRARY, 23},
        {"ERROR_WRITE_REFUSED", ERROR_WRITE_REFUSED, 26},
        {"OEC_NOT_SMALLER", sdng::OEC_NOT_SMALLER, 1},
        {"OEC_FAILURE", sdng::OEC_FAILURE, 2},
        {"OEC_TIFF_COMPRESSED", sdng::OEC_TIFF_COMPRESSED, 1000},
        {"OEC_TIFF_UNSUPPORTED_TAGS", sdng::OEC_TIFF_UNSUPPORTED_TAGS, 1001},
        {"OEC_TIFF_COPY_FAILED", sdng::OEC_TIFF_COPY_FAILED, 1002},
        {"PDF_NEWER_VERSION", PDF_NEWER_VERSION, 9},
        {"FT_TIFF", sdng::FT_TIFF, 12},
        {"FT_PNG", sdng::FT_PNG, 13},
    };
    for (const auto& c : codes)
        EXPECT_EQ(c.value, c.number) << c.name;
}

// The two numberings of the Office families differ; each is reached through its own names.
TEST(EngineCodes, OfficeFamiliesAndPackageKindsAreTwoNumberings)
{
    // Word is 2 as an Office family but 1 as a package kind, and PowerPoint and presentations are
    // the other way round. Spreadsheets are 3 in both, so a mix-up of the two numberings would go
    // unnoticed if tried with Excel files alone.
    EXPECT_EQ(ISettings::PowerPoint, OFFICE_POWERPOINT);
    EXPECT_EQ(ISettings::Word, OFFICE_WORD);
    EXPECT_EQ(ISettings::Excel, OFFICE_EXCEL);
    EXPECT_EQ(OFFICE_POWERPOINT, 1);
    EXPECT_EQ(OFFICE_WORD, 2);
    EXPECT_EQ(OFFICE_EXCEL, 3);
    EXPECT_EQ(PACKAGE_NONE, 0);
    EXPECT_EQ(PACKAGE_WORD, 1);
    EXPECT_EQ(PACKAGE_PRESENTATION, 2);
    EXPECT_EQ(PACKAGE_SPREADSHEET, 3);
}
