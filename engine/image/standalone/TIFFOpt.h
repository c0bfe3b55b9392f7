// Lossless recompression of a whole TIFF file: every page copied with LZW and the
// horizontal predictor, accepted only when no pixel or tag can be lost on the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"
#include "image/TiffHandle.h"

class TIFFOpt {
public:
    enum Result {
        kSuccess = 0,
        kInputOpenFailed = 2,
        kOutputOpenFailed = 3,
        kReadTagsFailed = 4,
        kExifCountNotOne = 5,
        kExifProcessingFailed = 6,
        kWriteDirectoryFailed = 7,
        kCopyFailed = 8,
        kCompressedImage = 9,
        kUnsupportedTags = 10,
        kFileSizeFailed = 11,
    };

    // Settings and progress are kept for the caller's sake; the copy needs neither.
    TIFFOpt(const std::string& inputPath, const std::string& outputPath, const ISettings* settings,
            sdng::IProgress* progress);
    ~TIFFOpt();
    TIFFOpt(const TIFFOpt&) = delete;
    TIFFOpt& operator=(const TIFFOpt&) = delete;

    // Runs the copy once. On any result but success the output file is removed again.
    int optimize();
    std::string getStatusString() const { return m_status; }
    sdstring wgetStatusString() const;

private:
    enum TagCount { kCount1, kCount2, kCount4, kCountVariable };
    enum TagType { kShort, kLong, kRational, kSRational, kAscii, kDouble };
    struct TagRule {
        uint32_t tag;
        TagCount count;
        TagType type;
    };
    typedef bool (TIFFOpt::*CopyFunction)(uint32_t width, uint32_t length, uint16_t bitsPerSample,
                                          uint16_t samplesPerPixel);

    int run();
    int checkCompressionModeAndTags(const std::vector<uint32_t>& rawTags, const std::vector<uint32_t>& carriedTags,
                                    bool mainDirectory, uint16_t directory);
    int processEXIFIFDIfRequired(uint16_t directory);
    void copyEXIFIFDTags();
    bool copyIFDTags();
    void cpTag(const TagRule& rule);
    void cpCountedTag(uint32_t tag);
    CopyFunction pickCopyMemFunction(uint16_t bitsPerSample, uint16_t samplesPerPixel);
    bool copyStrips(uint32_t width, uint32_t length, uint16_t bitsPerSample, uint16_t samplesPerPixel);
    bool copyContigRows(uint32_t width, uint32_t length, uint16_t bitsPerSample, uint16_t samplesPerPixel);
    bool copySeparateRows(uint32_t width, uint32_t length, uint16_t bitsPerSample, uint16_t samplesPerPixel);
    bool copyContigToSeparateRows(uint32_t width, uint32_t length, uint16_t bitsPerSample, uint16_t samplesPerPixel);
    bool copySeparateToContigRows(uint32_t width, uint32_t length, uint16_t bitsPerSample, uint16_t samplesPerPixel);
    int fail(int result, const std::string& message, bool exifDirectory = false);
    void cleanUp();

    std::string m_inputPath;
    std::string m_outputPath;
    const ISettings* m_settings;
    sdng::IProgress* m_progress;
    TiffHandle m_input;
    TiffHandle m_output;
    bool m_outputCreated = false;
    int64_t m_inputSize = 0;
    int64_t m_outputSize = 0;
    std::vector<uint32_t> m_mainTags;
    std::vector<uint32_t> m_exifTags;
    uint16_t m_directory = 0;

    // Output layout, decided by the first page that needs it and kept for the rest.
    uint32_t m_tileWidth = 0xffffffffu;
    uint32_t m_tileLength = 0xffffffffu;
    uint32_t m_rowsPerStrip = 0;
    uint16_t m_planarConfig = 0xffff;

    std::string m_status;
};
