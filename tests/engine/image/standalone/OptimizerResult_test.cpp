/*
 * Checks the result record that optimizers fill in, the choice of optimizer by file type, and the
 * entry point that joins the two. The entry point's return value says whether the type is handled
 * at all, while the code in the result says how the work went. Paths that do not exist are enough
 * for this, as no case needs a successful optimization.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "image/standalone/FileOptimizerFactory.h"
#include "image/standalone/OptimizerResult.h"
#include "image/standalone/PNGOptimizer.h"
#include "image/standalone/SDNGOptimizer.h"
#include "image/standalone/TIFFOptimizer.h"

TEST(OptimizerResult, SetKeepsAtMostOneCharacterLessThanTheBuffer)
{
    // The lengths lie on both sides of the limit: 2047 characters and the terminator fill the
    // buffer, so 2048 is the first length to lose one.
    struct Case {
        size_t length;
        size_t kept;
    } cases[] = {{0, 0}, {1, 1}, {2046, 2046}, {2047, 2047}, {2048, 2047}, {3000, 2047}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::wstring text(c.length, L'x');
        // A repeating alphabet, unlike a single letter, would reveal text that was shifted or cut
        // at the wrong end.
        for (size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<wchar_t>(L'a' + i % 26);
        sdng::OptimizerResult result;
        result.set(sdng::OEC_TIFF_COPY_FAILED, text.c_str());
        EXPECT_EQ(result.code, sdng::OEC_TIFF_COPY_FAILED);
        EXPECT_EQ(std::wcslen(result.message), c.kept);
        EXPECT_EQ(std::wstring(result.message), text.substr(0, c.kept));
        // The last element must be zero for short texts too, far beyond their own terminator.
        EXPECT_EQ(result.message[sdng::OptimizerResult::kMessageLength - 1], L'\0');
    }
    sdng::OptimizerResult result;
    EXPECT_EQ(result.code, sdng::OEC_SUCCESS);
    EXPECT_STREQ(result.message, L"");
    result.set(sdng::OEC_FAILURE, L"text");
    // Setting a code without text must clear the earlier message, or it would be read as belonging
    // to the new code.
    result.set(sdng::OEC_NOT_SMALLER);
    EXPECT_EQ(result.code, sdng::OEC_NOT_SMALLER);
    EXPECT_STREQ(result.message, L"");
}

TEST(OptimizerResult, CodesKeepTheirNumbers)
{
    // Size and values are compared with literals, so reordering the enum or changing its
    // underlying type fails here.
    EXPECT_EQ(sizeof(sdng::OptimizerExitCode), 4u);
    EXPECT_EQ(sdng::OEC_SUCCESS, 0);
    EXPECT_EQ(sdng::OEC_NOT_SMALLER, 1);
    EXPECT_EQ(sdng::OEC_FAILURE, 2);
    EXPECT_EQ(sdng::OEC_TIFF_COMPRESSED, 1000);
    EXPECT_EQ(sdng::OEC_TIFF_UNSUPPORTED_TAGS, 1001);
    EXPECT_EQ(sdng::OEC_TIFF_COPY_FAILED, 1002);
}

TEST(FileOptimizerFactory, OnlyTiffAndPngHaveAnOptimizer)
{
    // Runs one past FT_PNG, so a value above the two handled types is covered as well.
    for (int type = sdng::FT_NONE; type <= sdng::FT_PNG + 1; ++type) {
        SCOPED_TRACE(type);
        std::unique_ptr<sdng::IFileOptimizer> optimizer =
            sdng::FileOptimizerFactory::createOptimizer(static_cast<sdng::FileType>(type));
        // A dynamic_cast of a null pointer gives null, so these comparisons also work for types
        // without an optimizer.
        EXPECT_EQ(dynamic_cast<sdng::TIFFOptimizer*>(optimizer.get()) != nullptr, type == sdng::FT_TIFF);
        EXPECT_EQ(dynamic_cast<sdng::PNGOptimizer*>(optimizer.get()) != nullptr, type == sdng::FT_PNG);
        EXPECT_EQ(optimizer != nullptr, type == sdng::FT_TIFF || type == sdng::FT_PNG);
    }
}

TEST(SDNGOptimizer, OtherTypesAreNotHandledAndLeaveTheResultAlone)
{
    const sdng::FileType types[] = {sdng::FT_NONE, sdng::FT_PPT, sdng::FT_DOCX,
                                    sdng::FT_JPEG, sdng::FT_PDF, sdng::FT_SIGNED_OOXML};
    for (sdng::FileType type : types) {
        sdng::OptimizerResult result;
        // A recognisable code and text are put in first, so that any write to the result would
        // show.
        result.set(sdng::OEC_TIFF_COMPRESSED, L"untouched");
        EXPECT_FALSE(SDNGOptimizer::optimize(type, L"/nonexistent/in", L"/nonexistent/out", nullptr, &result));
        EXPECT_EQ(result.code, sdng::OEC_TIFF_COMPRESSED);
        EXPECT_STREQ(result.message, L"untouched");
    }
}

TEST(SDNGOptimizer, RunsTheOptimizerAndCopiesItsResult)
{
    sdng::OptimizerResult result;
    EXPECT_TRUE(
        SDNGOptimizer::optimize(sdng::FT_TIFF, L"/nonexistent/in.tif", L"/nonexistent/out.tif", nullptr, &result));
    // The call returned true although the input is missing: the type was handled, and the failure
    // appears only in the code.
    EXPECT_EQ(result.code, sdng::OEC_FAILURE);
    // The result pointer is optional; with null the return value is the same.
    EXPECT_TRUE(
        SDNGOptimizer::optimize(sdng::FT_TIFF, L"/nonexistent/in.tif", L"/nonexistent/out.tif", nullptr, nullptr));
}
