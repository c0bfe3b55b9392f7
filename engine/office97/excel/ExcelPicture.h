// One picture of the workbook's picture store: its record inside the drawing-group data, read
// as the shared picture record, which crops, sizes and re-encodes it for the shape tables that
// show it and gives those tables the crops of the new picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ISettings;
class Blip;

class ExcelPicture {
public:
    // record: the picture record (header included) inside the drawing-group data, count bytes.
    ExcelPicture(const unsigned char* record, uint32_t count);
    ~ExcelPicture();
    ExcelPicture(const ExcelPicture&) = delete;
    ExcelPicture& operator=(const ExcelPicture&) = delete;

    // The record fills its entry exactly, so that a smaller one can take its place.
    bool fillsEntry() const { return m_fillsEntry; }
    // The record as the shared picture record reads it, with the shape tables that show it.
    void useBlip(std::unique_ptr<Blip> blip);
    Blip* blip() const { return m_blip.get(); }
    // Shown in a way that depends on its pixels (a fill, a group child, a chart): left alone.
    void keep() { m_keep = true; }
    bool kept() const { return m_keep; }

    // Crops, resizes and re-encodes when that makes the picture smaller; picture library
    // failures other than the fatal one leave it as it was.
    void optimize(const ISettings* settings, double dotsPerInch);
    bool optimized() const { return m_optimized; }
    uint32_t originalSize() const { return m_originalSize; }
    // The record as it is to be written.
    uint32_t size() const;
    // Of the smaller picture, once optimised.
    uint32_t entryType() const;
    const unsigned char* uid() const;
    void append(std::vector<unsigned char>& out) const;

private:
    const unsigned char* m_record;
    uint32_t m_originalSize;
    bool m_fillsEntry = false;
    bool m_keep = false;
    bool m_optimized = false;
    std::unique_ptr<Blip> m_blip;
};
