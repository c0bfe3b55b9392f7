// One picture of the workbook's picture store: its record inside the drawing-group data, the
// places it is shown, and a smaller replacement when one was made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TempFile.h"

class ISettings;
class Blip;
class Properties;

// One shape that shows the picture: its size in twips and the fractions cut away per side.
struct PictureUse {
    int64_t widthTwips = 0;
    int64_t heightTwips = 0;
    double cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
};

class ExcelPicture {
public:
    // record: the picture record (header included) inside the drawing-group data, count bytes.
    ExcelPicture(const unsigned char* record, uint32_t count);
    ~ExcelPicture();
    ExcelPicture(const ExcelPicture&) = delete;
    ExcelPicture& operator=(const ExcelPicture&) = delete;

    void addUse(const PictureUse& use) { m_uses.push_back(use); }
    // A metafile is made smaller by the shared picture record, which sizes and crops it for
    // the shape tables that show it; the tables take the new crops.
    void useBlip(std::unique_ptr<Blip> blip);
    Blip* blip() const { return m_blip.get(); }
    // Shown in a way that depends on its pixels (a fill, a group child, a chart): left alone.
    void keep() { m_keep = true; }
    bool kept() const { return m_keep; }
    const std::vector<PictureUse>& uses() const { return m_uses; }

    // Resizes and re-encodes when that makes the picture smaller; picture library failures
    // other than the fatal one leave it as it was.
    void optimize(const ISettings* settings, double dotsPerInch);
    bool optimized() const { return m_optimized; }
    uint32_t originalSize() const { return m_originalSize; }
    // The record as it is to be written.
    uint32_t size() const;
    uint32_t entryType() const;
    const unsigned char* uid() const;
    void append(std::vector<unsigned char>& out) const;

private:
    const unsigned char* m_record;
    uint32_t m_originalSize;
    uint16_t m_recordType = 0;
    uint32_t m_dataOffset = 0;
    std::vector<PictureUse> m_uses;
    bool m_keep = false;
    bool m_optimized = false;
    bool m_jpeg = false;
    std::vector<unsigned char> m_data;
    unsigned char m_uid[16] = {};
    std::unique_ptr<Blip> m_blip;
};
