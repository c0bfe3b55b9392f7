// A small presentation package for the analysis tests, and a connection the tests answer.
#pragma once

#include <QString>
#include <functional>
#include <random>
#include <string>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "jobs/FileAnalyzerBridge.h"

namespace sldctest {

// Bytes that do not compress, so every part keeps a size of its own.
inline std::string noiseBytes(size_t count, unsigned seed)
{
    // The standard fixes the sequence of mt19937 for a given seed, so the same count and seed give
    // the same bytes on every run and platform, while different seeds keep the pictures from being
    // copies of each other.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Writes a package of a main part, one slide and three pictures. The main part is an empty element
// and lists no slide, so the slide and the pictures are simply parts of the package. The picture
// bytes are noise and cannot be decoded as images.
inline void writePresentationFixture(const std::string& path)
{
    // The pictures get their type from the Default of their extension. The two XML parts need an
    // Override, since by extension they would be plain application/xml.
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/ppt/presentation.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
        "<Override PartName=\"/ppt/slides/slide1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>"
        "</Types>";
    // This relationship leads a reader from the package to its main part; the target is relative
    // to the root of the package.
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>";
    const std::string presentation =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>";
    const std::string slide =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree/>"
        "</p:cSld></p:sld>";
    // The pictures add up to 51000 bytes, far more than all the XML, so images are the largest
    // kind in a report; the test that expects their category as the first content row depends on
    // this. Changing the sizes can change the order of the rows.
    buildZip(path, {{"[Content_Types].xml", types},
                    {"_rels/.rels", rels},
                    {"ppt/presentation.xml", presentation},
                    {"ppt/slides/slide1.xml", slide},
                    {"ppt/media/image1.png", noiseBytes(30000, 1), kStored},
                    {"ppt/media/image2.jpeg", noiseBytes(12000, 2), kStored},
                    {"ppt/media/image3.jpeg", noiseBytes(9000, 3), kStored}});
}

// Answers analysis requests from a function and counts them.
class FakeAnalysisConnection : public sda::AnalysisConnection {
public:
    // Left empty, it stands for a connection that breaks before an answer. An Answer that carries
    // an error is the other kind of failure: the service did reply.
    std::function<std::optional<Answer>(const QByteArray&, const QByteArray&)> answer;
    int requests = 0;
    std::optional<Answer> analyzeFile(const QByteArray& path, const QByteArray& bookmark) override
    {
        // Counted before answering, so a request that gets no answer counts too, and 0 means the
        // connection was not asked at all.
        ++requests;
        return answer ? answer(path, bookmark) : std::nullopt;
    }
};

} // namespace sldctest
