// Shared pieces of the PDF engine tests: a scratch folder and fixtures written into it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PdfBuilder.h"
#include "TestSupport.h"
#include "base/EngineOptimizers.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/sdstring.h"

namespace sldctest {

// The tag settings of the tag's example text: quality 6, JPEG and resizing allowed, no
// flattening, 150 dpi.
inline sldcengine::PDFSettingsInfo exampleTagSettings()
{
    sldcengine::PDFSettingsInfo s;
    s.jpegQuality = 6;
    s.allowJpeg = true;
    s.allowResizing = true;
    s.flattenEmbeddedObjects = false;
    s.dotsPerInch = 150;
    return s;
}

} // namespace sldctest

class PdfEngineTest : public ::testing::Test {
protected:
    std::string write(sldctest::PdfBuilder& builder, const std::string& name,
                      const sldctest::PdfWriteOptions& options = sldctest::PdfWriteOptions())
    {
        std::string path = m_dir.file(name);
        builder.write(path, options);
        return path;
    }
    // A one-page document with a little drawing.
    std::string simple(const std::string& name, const sldctest::PdfWriteOptions& options = sldctest::PdfWriteOptions())
    {
        sldctest::PdfBuilder b;
        b.page("", "0 0 1 rg 10 10 100 50 re f");
        return write(b, name, options);
    }
    static sdstring wide(const std::string& path) { return toUTF32(path); }

    sldctest::ScratchDir m_dir;
};
