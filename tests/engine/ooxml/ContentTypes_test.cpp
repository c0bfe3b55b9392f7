/*
 * Checks two ways of telling what a package entry holds: the declarations in the content types
 * part, and the first bytes of a picture. ContentTypes reads its part at the first query, answers
 * has_ calls from it, collects additions through the add_ calls and stores them with Write. The
 * tests then inspect the written text or open the part again. The last test feeds short byte
 * strings to OOXMLUtils::GetImageFormat.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/ContentTypes.h"
#include "ooxml/OOXMLUtils.h"

using namespace sldctest;

namespace {

const char kName[] = "[Content_Types].xml";
const char kCustom[] = "application/vnd.openxmlformats-officedocument.custom-properties+xml";

// Supplies the root in the content types namespace, so the tests list only the declarations that
// matter to them.
std::string types(const std::string& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" +
           elements + "</Types>";
}

std::string def(const std::string& extension, const std::string& type)
{
    return "<Default Extension=\"" + extension + "\" ContentType=\"" + type + "\"/>";
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches would count as well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ContentTypes, DefaultsMatchWithoutCase)
{
    // Extensions are compared without regard to case, but whole: "JPEG" counts as jpeg, "jpg" does
    // not, even with the same content type. A Default without an Extension matches nothing,
    // whatever type it declares.
    struct Case {
        std::string defaults;
        bool jpeg, png, gif, tiff, emf;
    } cases[] = {
        {def("JPEG", "image/jpeg"), true, false, false, false, false},
        {def("jpg", "image/jpeg"), false, false, false, false, false},
        {def("Png", "image/png") + def("gif", "image/gif") + def("TIFF", "image/tiff") + def("emf", "image/x-emf"),
         false, true, true, true, true},
        {"<Default ContentType=\"image/png\"/>", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        PackageFixture package({{kName, types(c.defaults)}});
        ContentTypes contentTypes(package.archive());
        EXPECT_EQ(contentTypes.has_jpeg(), c.jpeg) << c.defaults;
        EXPECT_EQ(contentTypes.has_png(), c.png) << c.defaults;
        EXPECT_EQ(contentTypes.has_gif(), c.gif) << c.defaults;
        EXPECT_EQ(contentTypes.has_tiff(), c.tiff) << c.defaults;
        EXPECT_EQ(contentTypes.has_emf(), c.emf) << c.defaults;
    }
}

TEST(ContentTypes, AddsEachDeclarationOnceAtTheEnd)
{
    // Chosen so that the two additions differ: jpg does not stand for jpeg, so a jpeg default must
    // be added, while PNG already covers png.
    std::string original = def("jpg", "image/jpeg") + def("PNG", "image/png") +
                           "<Override PartName=\"/word/document.xml\" ContentType=\"x\"/>";
    PackageFixture package({{kName, types(original)}});
    {
        ContentTypes contentTypes(package.archive());
        contentTypes.add_jpeg();
        contentTypes.add_jpeg();
        contentTypes.add_png();
        contentTypes.add_emf();
        // The path comes without a leading slash, but a PartName starts with one, so the written
        // name must be /xl/drawings/drawing3.xml.
        contentTypes.add_drawingFiles({L"xl/drawings/drawing3.xml"});
        contentTypes.add_customProperties(L"/docProps/custom.xml");
        // The package holds one custom properties declaration. The second call finds the first one
        // and adds nothing, even though it names another part.
        contentTypes.add_customProperties(L"/docProps/other.xml");
        // Queries see additions at once, before Write has stored them.
        EXPECT_TRUE(contentTypes.has_jpeg());
        EXPECT_TRUE(contentTypes.has_customProperties());
        contentTypes.Write();
    }
    std::string written = package.writtenEntry(kName);
    EXPECT_EQ(count(written, "ContentType=\"image/jpeg\" Extension=\"jpeg\""), 1u) << written;
    // Lower-case png must not appear, since the existing upper-case declaration already serves.
    EXPECT_EQ(count(written, "Extension=\"png\""), 0u) << written;
    EXPECT_EQ(count(written, "ContentType=\"image/x-emf\" Extension=\"emf\""), 1u) << written;
    EXPECT_EQ(count(written, "PartName=\"/docProps/custom.xml\""), 1u) << written;
    EXPECT_EQ(count(written, "/docProps/other.xml"), 0u) << written;
    // The serialiser writes attributes in its own order, which carries no meaning.
    EXPECT_NE(written.find("<Override ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\" "
                           "PartName=\"/xl/drawings/drawing3.xml\"/>"),
              std::string::npos)
        << written;
    // New declarations follow the existing ones.
    EXPECT_LT(written.find("/word/document.xml"), written.find("Extension=\"jpeg\""));

    // A new object on the same archive must find what the first one stored, so the result does not
    // hang on the first one's memory.
    ContentTypes reread(package.archive());
    EXPECT_TRUE(reread.has_jpeg());
    EXPECT_TRUE(reread.has_emf());
    EXPECT_TRUE(reread.has_customProperties());
}

TEST(ContentTypes, ExistingCustomPropertiesUnderAnyName)
{
    // The declaration is recognised by its content type, not by the part name. Adding the usual
    // name beside it would declare the properties twice.
    PackageFixture package({{kName, types("<Override PartName=\"/docProps/elsewhere.xml\" ContentType=\"" +
                                          std::string(kCustom) + "\"/>")}});
    ContentTypes contentTypes(package.archive());
    EXPECT_TRUE(contentTypes.has_customProperties());
    contentTypes.add_customProperties(L"/docProps/custom.xml");
    contentTypes.Write();
    EXPECT_EQ(count(package.writtenEntry(kName), kCustom), 1u);
}

TEST(ContentTypes, MissingOrBrokenPartFails)
{
    PackageFixture missing({{"word/document.xml", "<a/>"}});
    // Construction succeeds although the part is absent. The part is read only when a query needs
    // it, so that is where the failure appears.
    ContentTypes absent(missing.archive());
    EXPECT_THROW(absent.has_png(), EntryInZipNotFoundException);
    PackageFixture broken({{kName, "<Types"}});
    ContentTypes bad(broken.archive());
    EXPECT_THROW(bad.has_png(), sdXMLException);
    EXPECT_THROW(bad.has_png(), sdXMLException); // tried again, not taken as loaded
}

TEST(OOXMLUtils, PictureFormatFromFirstBytes)
{
    struct Case {
        // Strings with zero bytes are given an explicit length, since a plain literal would end at
        // the first zero. The marks are compared in full: 01 00 09 00 is WMF but 01 00 00 00 is
        // EMF, and three bytes of the PNG mark are too few.
        std::string bytes;
        OPTImageFormat format;
    } cases[] = {
        {"\x89PNG\r\n", optfmt_PNG},
        {std::string("\xFF\xD8\xFF\xE0", 4), optfmt_JPG},
        {std::string("II*\0", 4), optfmt_TIF},
        {std::string("MM\0*", 4), optfmt_TIF},
        {"BM\x10\x20", optfmt_BMP},
        {std::string("\x01\0\x09\0", 4), optfmt_WMF},
        {std::string("\xD7\xCD\xC6\x9A", 4), optfmt_WMF},
        {std::string("\x01\0\0\0", 4), optfmt_EMF},
        {"GIF89a", optfmt_UNKNOWN},
        {"\x89PN", optfmt_UNKNOWN},
    };
    for (const Case& c : cases) {
        PackageFixture package({{"word/media/image1.bin", c.bytes}});
        EXPECT_EQ(OOXMLUtils::GetImageFormat(package.archive(), L"word/media/image1.bin"), c.format);
    }
    PackageFixture package({{"a.xml", "<a/>"}, {"ppt/media/image1.png", "\x89PNG"}});
    // An empty path means no picture and gives UNKNOWN, whereas a path that names an absent entry
    // raises an exception, as checked at the end.
    EXPECT_EQ(OOXMLUtils::GetImageFormat(package.archive(), L""), optfmt_UNKNOWN);

    // A picture use keeps the sniffed format; a known one is not sniffed again.
    struct Use {
        // A local type with just these two members is accepted, so picture uses need no common
        // base for this call.
        sdstring m_mediaPath = L"ppt/media/image1.png";
        OPTImageFormat m_imageFormat = optfmt_NONE;
    } use, known;
    known.m_imageFormat = optfmt_JPG;
    // This entry does not exist, so the call could not succeed if it opened the picture despite
    // the known format.
    known.m_mediaPath = L"ppt/media/absent.png";
    EXPECT_EQ(OOXMLUtils::GetImageFormat(package.archive(), use), optfmt_PNG);
    EXPECT_EQ(use.m_imageFormat, optfmt_PNG);
    EXPECT_EQ(OOXMLUtils::GetImageFormat(package.archive(), known), optfmt_JPG);
    // A string variable must still be taken as a path, not as a picture use.
    sdstring path = L"ppt/media/image1.png";
    EXPECT_EQ(OOXMLUtils::GetImageFormat(package.archive(), path), optfmt_PNG);
    EXPECT_THROW(OOXMLUtils::GetImageFormat(package.archive(), L"word/media/none.png"), EntryInZipNotFoundException);
}
