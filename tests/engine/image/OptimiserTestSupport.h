// Settings and file helpers shared by the picture tests.
#pragma once

#include <memory>
#include <string>

#include "sldcengine/Settings.h"
#include "base/TempFile.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"

namespace opttest {

// The profile the picture tests start from: everything allowed but quantisation.
inline sldctest::TestSettings pictureSettings()
{
    sldctest::TestSettings s = sldctest::settingsAt150DpiKeepingObjects();
    s.values().jpegThreshold = 0.0;
    s.values().targetHeight = 768;
    s.values().targetWidth = 1024;
    s.values().allowQuantisation = false;
    s.values().flattenEmbeddedObjectsPowerPoint = false;
    s.values().flattenEmbeddedObjectsWord = false;
    s.values().flattenEmbeddedObjectsExcel = false;
    s.values().pdfSubsetEmbeddedFonts = false;
    return s;
}

// Both JPEG quality settings move together in these tests.
inline void setJpegQuality(sldctest::TestSettings& s, int quality)
{
    s.values().jpegQuality = quality;
    s.values().jpegQualityJPEG = quality;
}

inline std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}
inline std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// A temporary file holding the bytes.
inline std::unique_ptr<TempFile> tempFileWith(const std::string& bytes)
{
    std::unique_ptr<TempFile> file(new TempFile());
    sldctest::writeFile(narrow(file->name()), bytes);
    return file;
}

inline std::string contents(TempFile& file)
{
    return sldctest::readFile(narrow(file.name()));
}

} // namespace opttest
