// A shape's property table with its anchor and shape record, the crop of one picture use,
// the scale of a group, and the reader of PowerPoint client anchors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/SDRectangle.h"

class OLEStream;
class Record;

struct MSORECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct MSOPOINT {
    int32_t x = 0;
    int32_t y = 0;
};

// Shape property identifiers the optimiser reads or changes.
enum ShapePropertyId : uint16_t {
    kPropRotation = 0x0004,
    kPropCropFromTop = 0x0100,
    kPropCropFromBottom = 0x0101,
    kPropCropFromLeft = 0x0102,
    kPropCropFromRight = 0x0103,
    kPropPib = 0x0104,
    kPropPictureTransparent = 0x0107,
    kPropObjectLink = 0x010B,
    kPropFillType = 0x0180,
    kPropFillBlip = 0x0186,
    kPropFillSizeKind = 0x0195,
    kPropLineFillBlip = 0x01C0,
    kPropOOXMLBlob = 0x03A9,
};

struct FOPTE {
    uint16_t opid = 0;
    uint32_t op = 0;
    uint16_t id() const { return opid & 0x3FFF; }
    bool complex() const { return (opid & 0x8000) != 0; }
};

class IClientAnchorReader {
public:
    virtual ~IClientAnchorReader() = default;
    // The anchor of the client anchor record whose body is at the stream's position.
    virtual MSORECT readClientAnchor(OLEStream& stream, long length) = 0;
    virtual uint32_t recordSize() = 0;
};

// Eight bytes as four 16-bit values, or sixteen as four 32-bit ones, top, left, right, bottom.
class PowerPointClientAnchorReader : public IClientAnchorReader {
public:
    MSORECT readClientAnchor(OLEStream& stream, long length) override;
    uint32_t recordSize() override { return 8; }
};

class Properties {
public:
    // Reads the table record and the records that follow it in its shape container.
    Properties(OLEStream& stream, const std::vector<Record*>& siblingsAfter, Record* table, Record* shape,
               MSOPOINT slideSize, IClientAnchorReader* anchorReader, double scaleX, double scaleY);

    bool pid(uint16_t id) const;
    bool opEqual(uint16_t id, uint32_t value) const;
    bool value(uint16_t id, uint32_t& op) const;
    bool belongs(uint32_t n) const;
    // True when the table shows picture n in a way that depends on its pixel size: as a
    // texture or pattern fill, or as the fill of a line.
    bool tiles(uint32_t n) const;
    uint32_t getBlipID() const;
    bool crop(MSORECT& crop) const;
    bool pictureTransparent() const { return pid(kPropPictureTransparent); }
    bool preserveAspect() const;
    bool hasOXMLBlob() const { return m_oxmlBlob; }
    bool modified() const { return m_modified; }
    // The anchor scaled by the enclosing groups, in slide units.
    MSORECT anchor() const;
    MSORECT rawAnchor() const { return m_anchor; }
    // Word keeps shape positions outside the drawing records; they are given afterwards.
    void anchor(const MSORECT& rect) { m_anchor = rect; }
    Record* getRecord() const { return m_table; }
    uint32_t spid() const { return m_spid; }

    void add(const FOPTE& entry);
    void removeProperty(uint16_t id);
    void crop(uint16_t id, double fraction);
    void crop(double left, double top, double right, double bottom);
    void removeCropping();
    void rotateAnchor();
    // The object link goes and the shape no longer claims to be an embedded object.
    void flattened();
    // Gives a modified table its new body and length; answers the change of length.
    int64_t update();

    // The workbook writer keeps a table's own entries and drops the crops the optimiser added:
    // the first notes the identifiers present now as the original ones; the second removes
    // every crop entry added since and raises, changing nothing, when any other entry was added.
    void setPropertiesForXLS();
    void removeCroppingPropertiesAddedDuringOptimization();

    static bool isCroppingProperty(uint16_t id) { return id >= kPropCropFromTop && id <= kPropCropFromRight; }

private:
    MSORECT m_anchor;
    std::vector<FOPTE> m_properties;
    bool m_modified = false;
    std::vector<unsigned char> m_complexData;
    Record* m_table;
    double m_rotation = 0;
    uint32_t m_spid = 0;
    uint32_t m_flags = 0;
    Record* m_shape;
    double m_scaleX;
    double m_scaleY;
    bool m_oxmlBlob = false;
    std::vector<uint16_t> m_originalIds;
};

// One use's crop as fractions of the picture cut away per side, and the table it came from.
class CropData {
public:
    CropData(double left, double top, double right, double bottom, Properties* owner)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_owner(owner)
    {
    }
    virtual ~CropData() = default;
    double left() const { return m_left; }
    double top() const { return m_top; }
    double right() const { return m_right; }
    double bottom() const { return m_bottom; }
    bool isVisible() const { return m_left < 1 && m_top < 1 && m_right < 1 && m_bottom < 1; }
    SDRectangle<double> rectangle() const { return SDRectangle<double>(m_left, m_top, m_right, m_bottom); }

private:
    double m_left, m_top, m_right, m_bottom;
    Properties* m_owner;
};

CropData cropDataOf(Properties& use);

// The scale from a group's own coordinates to its anchor.
class GroupContainer {
public:
    // records[index] is the group container; its shape container follows it.
    GroupContainer(OLEStream& stream, const std::vector<Record*>& records, size_t index,
                   IClientAnchorReader* anchorReader);
    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }
    static void checkRecordType(uint32_t expected, uint32_t found);
    static void checkRecordMinSize(uint32_t minimum, uint32_t found);

private:
    double m_scaleX = 1;
    double m_scaleY = 1;
};
