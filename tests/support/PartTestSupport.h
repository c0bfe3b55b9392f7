// Fixtures for the part reader tests of every package family: a stream that keeps what a
// reader registers, pictures that remember every use and flag they were given, and
// probes of the parts a writer staged.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "OOXMLTestSupport.h"
#include "base/TempFile.h"
#include "image/IOptimizableImage.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/PackagePart.h"
#include "ooxml/XMLUtils.h"

namespace sldctest {

// Remembers the uses and flags of one picture.
class RecordingPicture : public IOptimizableImage {
public:
    // The picture keeps the file pointer but never deletes it; RecordingStream does that for the
    // pictures registered with it.
    RecordingPicture(OPTImageFormat format, TempFile* original, bool noJpeg)
        : format(format), original(original), noJpeg(noJpeg)
    {
    }
    // An index that CropTarget did not give out, negative ones included, throws std::out_of_range
    // instead of reading past the end.
    SDRectangle<double> Crop(int32_t index) override { return crops.at(static_cast<size_t>(index)); }
    bool CropChanged(int32_t) const override { return false; }
    // Both vectors grow together, so the returned index finds a use's crop and its target alike.
    // The first use gets 0, and equal uses are not merged.
    int32_t CropTarget(SDRectangle<double> crop, SDRectangle<double> target) override
    {
        crops.push_back(crop);
        targets.push_back(target);
        return static_cast<int32_t>(crops.size()) - 1;
    }
    // The last value wins; 0 means that no reader set one.
    void DotsPerInch(int64_t value) override { dotsPerInch = value; }
    TempFile* GetTempFile() const override { return original; }
    // Reports success without doing anything. Optimized() stays false and OptimizedImage() null,
    // so code under test sees a picture that was left as it was.
    bool Optimize(const ISettings*, sdng::IProgress*, STATUS*) override { return true; }
    bool Optimized() const override { return false; }
    TempFile* OptimizedImage() override { return nullptr; }
    bool FormatChanged() const override { return false; }
    OPTImageFormat OptimizedFormat() const override { return format; }
    uint64_t OriginalSize() const override { return 0; }
    void PairCellWithRef(IOptimizableImage*) override { }
    void SetTransparent() override { transparent = true; }
    void SetTiled() override { tiled = true; }
    void SetMaxAspect() override { maxAspect = true; }
    // Not recorded, so a test cannot tell from this object whether it was called.
    void SetNoCrop() override { }
    void SetNoResize() override { noResize = true; }

    OPTImageFormat format;
    TempFile* original;
    bool noJpeg;
    int64_t dotsPerInch = 0;
    std::vector<SDRectangle<double>> crops;
    std::vector<SDRectangle<double>> targets;
    // These flags are set and never cleared, so they show that a call happened, not how often or
    // in what order.
    bool transparent = false, tiled = false, maxAspect = false, noResize = false;
};

// Gives readers recording pictures in place of real ones. The caller owns the returned pointer
// until it hands it to RecordingStream::AddOptimizable.
class RecordingFactory : public ICreateOptimizableImage {
public:
    IOptimizableImage* CreateOptimizableImage(OPTImageFormat format, TempFile* original, bool noJpeg) override
    {
        return new RecordingPicture(format, original, noJpeg);
    }
};

// Keeps the pictures with their files, and the packages handed to it with their bytes.
class RecordingStream : public IOptimizableStream {
public:
    struct NestedCall {
        sdstring entryPath;
        sdstring packagePath;
        std::string bytes;
        // Only the address of the caller's map, good for checking which map was passed on; reading
        // through it needs that map to be still alive.
        const SettingsMap* settingsMap;
    };

    // Runs before the pictures vector is destroyed, so the pictures can still be asked for their
    // files. Each picture needs a file of its own, because one shared by two pictures would be
    // deleted twice.
    ~RecordingStream() override
    {
        for (auto& picture : pictures)
            delete picture->GetTempFile();
    }
    int AddOptimizable(IOptimizableImage* picture) override
    {
        // Takes ownership of the picture. Indexes follow the order of registration, starting at 0.
        pictures.emplace_back(picture);
        return static_cast<int>(pictures.size()) - 1;
    }
    IOptimizableImage* GetOptimizable(int index) const override
    {
        return pictures.at(static_cast<size_t>(index)).get();
    }
    void Nested(const NestedInfo& info, const sdstring& packagePath, sdng::IProgress*,
                const SettingsMap& settingsMap) override
    {
        // The package's bytes are read during the call, so a test can check them even if the
        // extracted file is gone later.
        nestedCalls.push_back({info.m_path, packagePath, readFile(toUTF8(info.m_extracted->name())), &settingsMap});
    }
    bool Optimize(const ISettings*, sdng::IProgress*) override { return true; }
    void Plan(const ISettings*, OptimizerPlan&) override { }
    void Read() override { }
    uint64_t TotalEffort() const override { return 0; }
    void Write() override { }
    // A fixed resolution that tests can use in their expected values.
    long DotsPerInch() override { return 120; }
    void UpdateRels(ZipCompression*) override { }
    void fixBadRels(ZipCompression*) override { }
    bool HasHiddenContent() const override { return false; }
    bool HiddenContentRemoved() const override { return false; }

    // Gives access to the recorded fields. The cast is unchecked, so the picture must have been
    // made as a RecordingPicture, for example by RecordingFactory.
    RecordingPicture* picture(int index) const
    {
        return static_cast<RecordingPicture*>(pictures.at(static_cast<size_t>(index)).get());
    }

    std::vector<std::unique_ptr<IOptimizableImage>> pictures;
    std::vector<NestedCall> nestedCalls;
};

// Compares each edge with an absolute tolerance, since crops come from floating-point arithmetic.
// A NaN edge fails every comparison and is reported as a difference. Use it with EXPECT_TRUE to
// get both rectangles in the message.
inline ::testing::AssertionResult sameRect(const SDRectangle<double>& actual, const SDRectangle<double>& expected)
{
    const double eps = 1e-9;
    if (std::abs(actual.left - expected.left) < eps && std::abs(actual.top - expected.top) < eps &&
        std::abs(actual.right - expected.right) < eps && std::abs(actual.bottom - expected.bottom) < eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                         << actual.bottom << ") instead of (" << expected.left << ", " << expected.top
                                         << ", " << expected.right << ", " << expected.bottom << ")";
}

// An entry as the archive now gives it, staged replacements included.
inline std::string entryText(ZipCompression* zip, const std::string& name)
{
    TempFile file;
    PackagePart::extract(zip, wide(name), file);
    // The text is copied out while the temporary file object is still in scope.
    return readFile(toUTF8(file.name()));
}

// The crop attributes of the element's only a:srcRect, sorted: "l=25000 t=100"; "none"
// without one.
inline std::string srcRectAttributes(adapter::DOMNode* holder)
{
    adapter::DOMElement* srcRect = XMLUtils::findUniqueDescendantElement(holder, OOXMLUtils::sdzNS_A, L"srcRect");
    // An element that is there but has no attributes gives an empty string instead, so tests can
    // tell the two cases apart.
    if (!srcRect)
        return "none";
    std::vector<std::string> pieces;
    adapter::DOMNamedNodeMap* attributes = srcRect->getAttributes();
    for (uint64_t i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* attribute = attributes->item(i);
        // The node name is the qualified one, so an attribute with a prefix keeps it in the text.
        pieces.push_back(toUTF8(adapter::fromXercesText(attribute->parserNode()->getNodeName())) + "=" +
                         toUTF8(adapter::fromXercesText(attribute->parserNode()->getNodeValue())));
    }
    // Sorting makes the result independent of the order in which the attribute map lists them:
    // t=100 and l=25000 give "l=25000 t=100".
    std::sort(pieces.begin(), pieces.end());
    std::string text;
    for (const std::string& piece : pieces)
        text += (text.empty() ? "" : " ") + piece;
    return text;
}

} // namespace sldctest
