// One record of an Excel 97-2003 "Workbook" stream as the workbook optimiser sees it, and
// what it reads from the bodies of embedded-object (Obj) records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WorkSheet;

// Record types the optimiser looks at.
enum BIFFRecordType : uint16_t {
    BIFF_EOF = 0x000A,
    BIFF_FilePass = 0x002F,
    BIFF_Continue = 0x003C,
    BIFF_DefColWidth = 0x0055,
    BIFF_Obj = 0x005D,
    BIFF_ColInfo = 0x007D,
    BIFF_BoundSheet8 = 0x0085,
    BIFF_MsoDrawingGroup = 0x00EB,
    BIFF_MsoDrawing = 0x00EC,
    BIFF_ExtSST = 0x00FF,
    BIFF_TxO = 0x01B6,
    BIFF_Row = 0x0208,
    BIFF_Index = 0x020B,
    BIFF_DefaultRowHeight = 0x0225,
    BIFF_BOF = 0x0809,
};

// Sub-record types of an Obj record.
enum ObjSubRecordType : uint16_t {
    ftEnd = 0x00,
    ftPioGrbit = 0x08,
    ftPictFmla = 0x09,
    ftCmo = 0x15,
};

struct BIFFRecord {
    static const uint32_t kHeaderSize = 4;
    // The longest body a record may carry; longer data continues in the next records.
    static const uint32_t kMaxBody = 8224;

    uint16_t type = 0;
    uint16_t length = 0;
    // Stream position of the header.
    uint32_t position = 0;
    // The sheet whose substream held the record; none in the workbook globals.
    const WorkSheet* sheet = nullptr;
    // BOF nesting when the record was read: 1 in a sheet, 2 in a chart inside a sheet.
    int32_t depth = 0;

    uint32_t dataOffset() const { return position + kHeaderSize; }
    uint32_t size() const { return kHeaderSize + length; }
    bool adjustableOffsets() const { return type == BIFF_BoundSheet8 || type == BIFF_Index; }
};

// What an Obj record's sub-records say about its embedded object.
struct EmbeddedObjectInfo {
    bool hasFormula = false;
    bool shownAsIcon = false;
    bool pdf = false;
    // "Package" or "Petta.Document": left as objects.
    bool package = false;
    bool hasStorage = false;
    // "MBD" and the object number as eight upper-case hexadecimal digits.
    std::wstring storageName;
};

// Reads the sub-records of an Obj body; a body whose first sub-record is not ftCmo, or whose
// sub-records overrun it, describes no object.
EmbeddedObjectInfo inspectObj(const unsigned char* body, uint32_t length);
