// The picture store shared by the drawing layers of the 97-2003 formats: its entries, the
// picture records they point at, and their optimisation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/TempFile.h"
#include "image/OPTImageFormat.h"
#include "office97/OLEStream.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"

class Blip;

// Picture kinds of the picture store entries.
enum MSOBLIPTYPE : uint32_t {
    msoblipERROR = 0,
    msoblipJPEG = 5,
    msoblipPNG = 6,
    msoblipTIFF = 17,
    msoblipCMYKJPEG = 18,
};

// Record types of the picture records.
enum BlipRecordType : uint16_t {
    kBlipEMF = 0xF01A,
    kBlipWMF = 0xF01B,
    kBlipPICT = 0xF01C,
    kBlipJPEG = 0xF01D,
    kBlipPNG = 0xF01E,
    kBlipDIB = 0xF01F,
    kBlipTIFF = 0xF029,
    kBlipCMYKJPEG = 0xF02A,
};

// The picture format of a picture record type; none for kinds the engine does not read.
OPTImageFormat blipFormatOf(uint16_t recordType);

class FileBlipStoreEntry {
public:
    static const uint32_t kSize = 36;
    FileBlipStoreEntry();
    virtual ~FileBlipStoreEntry();

    // Reads the entry from its record's body.
    void read(OLEStream& stream, const Record& record);
    bool valid() const;
    // The entry's own fields name a picture that is in use: both kinds set, referenced, and
    // with a place in the picture stream.
    static bool validFields(const unsigned char body[kSize]);
    void blipType(uint32_t type);
    uint32_t type() const { return m_type; }
    uint32_t blipSize() const { return readU32(&m_body[20]); }
    void blipSize(uint32_t size) { writeU32(&m_body[20], size); }
    uint32_t offset() const { return readU32(&m_body[28]); }
    void offset(uint32_t value) { writeU32(&m_body[28], value); }
    const unsigned char* rgbUid() const { return &m_body[2]; }
    void rgbUid(const unsigned char uid[16]);
    Blip* blip() const { return m_blip; }
    void blip(Blip* picture) { m_blip = picture; }
    Record* record() const { return m_record; }
    // The record body as it is to be written: the 36 bytes and what followed them.
    std::vector<unsigned char> data() const;

private:
    Blip* m_blip = nullptr;
    std::vector<unsigned char> m_body;
    std::vector<unsigned char> m_tail;
    uint32_t m_type = 1;
    Record* m_record = nullptr;
};

// The settings a picture is sized against: the slide and the target box in pixels.
struct BlipTarget {
    MSOPOINT slideSize;
    int64_t dotsPerInch = 0;
    // Anchors are in these units: master units for slides, twips for Word and Excel.
    double unitsPerInch = 576.0;
    // The target keeps the picture's own aspect, the more demanding axis deciding: for
    // anchors whose one axis may be measured short.
    bool pictureAspect = false;
};

class Blip {
public:
    Blip();
    virtual ~Blip();
    Blip(const Blip&) = delete;
    Blip& operator=(const Blip&) = delete;

    // Reads the record's headers at the offset of the stream; the data stays in the stream.
    void read(OLEStream& stream, uint32_t offset);
    // Makes the picture smaller when it can; a picture library failure other than a fatal one
    // leaves it as it was.
    void optimize(const BlipTarget& target, const ISettings* settings, bool keptPreview);
    // Writes the record; answers the bytes written.
    uint64_t write(OLEStream& output, OLEStream& source);
    // Appends the record of the smaller picture made by optimize; raises when none was made.
    void appendOptimized(std::vector<unsigned char>& out) const;

    uint32_t size() const { return m_header.length + 8; }
    uint32_t dataSize() const { return m_dataSize; }
    uint32_t orgSize() const { return m_originalSize; }
    bool optimized() const { return m_optimized; }
    bool attempted() const { return m_attempted; }
    uint32_t recordOffset() const { return m_recordOffset; }
    const unsigned char* rgbUid() const { return m_uid; }
    uint32_t entryType() const;
    bool rgbUidEqual(const unsigned char uid[16]) const;
    void properties(Properties* use);
    // The picture is also drawn at its own pixel size: it is neither cropped nor resampled.
    void keepPixelSize() { m_keepPixelSize = true; }
    const std::vector<Properties*>& propertiesPointers() const { return m_uses; }

    static uint16_t signature(uint16_t recordType);

private:
    bool extract(OLEStream& stream, TempFile& file);

    uint32_t m_recordOffset = 0;
    uint32_t m_dataOffset = 0;
    uint8_t m_tag = 0xFF;
    uint32_t m_cbSize = 0;
    uint32_t m_cbSave = 0;
    uint32_t m_dataSize = 0;
    uint8_t m_compression = 0;
    uint8_t m_filter = 0;
    uint32_t m_headerSize = 0;
    RecordHeader m_header;
    uint32_t m_originalSize = 0;
    bool m_optimized = false;
    bool m_attempted = false;
    bool m_hasSecondUid = false;
    bool m_keepPixelSize = false;
    std::vector<Properties*> m_uses;
    unsigned char m_metafileHeader[34] = {};
    unsigned char m_uid[16] = {};
    unsigned char m_uid2[16] = {};
    OLEStream* m_stream = nullptr;
    std::unique_ptr<TempFile> m_kept;
};
