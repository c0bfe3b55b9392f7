// The field tables of a Word 97-2003 document: finding the EMBED fields of
// embedded objects, and flattening them into inert SKIPIF fields whose result,
// the preview picture, stays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "office97/word/WordTables.h"

class MainStream;
class TableStream;
class FKPCHPX;

// Field types of the field-begin characters.
enum WordFieldType : uint8_t {
    fltEMBED = 0x3A,
    fltSKIPIF = 0x2B,
};

class PlcfFld {
public:
    struct PLCFFLD {
        int32_t fcWord = 0;
        int32_t lcbWord = 0;
        // The first character position of this table's part of the document.
        int64_t cpStart = 0;
    };
    struct FIELDINFO {
        uint8_t flt = 0;
        int64_t cpStart = 0;
        int32_t cp = 0;
        int32_t nextCp = 0;
        uint32_t fltPosition = 0;
        bool flattened = false;
    };
    static const wchar_t SKIPIF[];

    PlcfFld(MainStream& mainStream, TableStream& tableStream, const PieceTable& pieces);
    virtual ~PlcfFld();

    // Table positions after the drawing data moved by delta in the output table
    // stream.
    void outputShift(uint32_t after, int64_t delta)
    {
        m_shiftAfter = after;
        m_shift = delta;
    }
    bool FindEOs(const std::vector<std::unique_ptr<FKPCHPX>>& pages) { return FlattenEO(pages, true); }
    bool FlattenEO(const std::vector<std::unique_ptr<FKPCHPX>>& pages, bool findOnly);
    bool HasHiddenContent() const;
    bool Flattened(int64_t position) const;
    bool CheckDescriptorsReferToEOs() const;
    bool EOFound(const FIELDINFO& field) const;
    bool EmbeddedAsIconOrPackage(const std::vector<std::unique_ptr<FKPCHPX>>& pages, int64_t position) const;
    void overwriteEMBEDField(const FIELDINFO& field, int64_t length);
    const std::vector<FIELDINFO>& fields() const { return m_fields; }
    // The file position of the field's begin character.
    int64_t position(const FIELDINFO& field) const { return m_pieces.CPtoFC(field.cpStart + field.cp); }

private:
    void CreateFI(const PLCFFLD& table);

    MainStream& m_main;
    TableStream& m_table;
    PieceTable m_pieces;
    std::vector<PLCFFLD> m_tables;
    std::vector<FIELDINFO> m_fields;
    uint32_t m_shiftAfter = 0xFFFFFFFFu;
    int64_t m_shift = 0;
};
