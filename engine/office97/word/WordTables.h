// The fixed tables of a Word 97-2003 document that the optimiser reads: the
// piece table, the bin tables of the property pages, the first word of the
// document properties and the shape anchors, with the client-anchor reader that
// answers a shape's anchor from them.
#pragma once

#include <cstdint>
#include <vector>

#include "office97/drawing/ShapeProperties.h"

class OLEStream;
class FileBlipStoreEntry;

class PieceTable {
public:
    struct PCD {
        uint16_t flags = 0;
        uint32_t fc = 0;
        uint16_t prm = 0;
        bool compressed() const { return (fc & 0x40000000u) != 0; }
        // The start of the piece's text in the main stream.
        uint32_t start() const { return compressed() ? (fc & 0x3FFFFFFFu) / 2 : (fc & 0x3FFFFFFFu); }
    };

    // Reads the Clx at fcClx: property modifier entries are passed over up to the
    // piece table.
    void read(OLEStream& tableStream, uint32_t fcClx, uint32_t lcbClx);
    // File position of a character position; raises UnexpectedStructureException
    // outside the table.
    int64_t CPtoFC(int64_t cp) const;
    int64_t CCPtoFC(int64_t cp) const { return cp == 0 ? 0 : CPtoFC(cp); }
    size_t FindIndex(int64_t cp) const;
    bool IsUnicode(int64_t fc) const;
    bool empty() const { return m_pieces.empty(); }
    size_t size() const { return m_pieces.size(); }

private:
    std::vector<int64_t> m_cps;
    std::vector<PCD> m_pieces;
};

class BinTable {
public:
    BinTable(OLEStream& tableStream, uint32_t fc, uint32_t lcb);
    virtual ~BinTable();
    // The page number of entry i; raises UnexpectedStructureException outside the
    // table.
    int32_t pageNumber(size_t i) const;
    size_t size() const { return m_entries.size(); }

private:
    std::vector<uint32_t> m_entries;
};

class DOP {
public:
    // Raises IOException "DOP too small" below two bytes.
    void read(OLEStream& tableStream, uint32_t fcDop, uint32_t lcbDop);
    bool isMailMergeDocument() const { return (m_word & 0x0004) != 0; }

private:
    uint16_t m_word = 0;
};

class FileShapeAddress {
public:
    struct FSPA {
        int32_t spid = 0;
        int32_t xaLeft = 0;
        int32_t yaTop = 0;
        int32_t xaRight = 0;
        int32_t yaBottom = 0;
        uint16_t flags = 0;
        int32_t cTxbx = 0;
    };
    static const uint32_t kSpaSize = 26;

    virtual ~FileShapeAddress();
    // Appends the anchors of one PlcfSpa; nothing for an fc or lcb of 0.
    void read(OLEStream& tableStream, uint32_t fc, uint32_t lcb);
    // The rectangle of the first anchor of that shape; all zero when there is
    // none.
    MSORECT getAnchor(int32_t spid) const;
    // Gives the shapes of the pictures their anchors in place of the default.
    void setAnchors(const std::vector<FileBlipStoreEntry*>& entries) const;
    bool loaded() const { return m_loaded; }
    const std::vector<FSPA>& anchors() const { return m_anchors; }

private:
    std::vector<FSPA> m_anchors;
    bool m_loaded = false;
};

// A Word shape's client anchor holds no rectangle: the anchor comes from the
// shape addresses by the shape identifier set as the key before each use.
class WordClientAnchorReader : public IClientAnchorReader {
public:
    WordClientAnchorReader(const FileShapeAddress& addresses, MSOPOINT defaultSize)
        : m_addresses(addresses), m_default(defaultSize)
    {
    }
    MSORECT readClientAnchor(OLEStream& stream, long length) override;
    uint32_t recordSize() override { return 4; }
    void key(int32_t spid) { m_key = spid; }
    static bool empty(const MSORECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

private:
    const FileShapeAddress& m_addresses;
    MSOPOINT m_default;
    int32_t m_key = 0;
};
