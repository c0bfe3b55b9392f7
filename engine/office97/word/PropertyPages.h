// The character and paragraph property pages of a Word 97-2003 document, the
// pictures and embedded objects their runs point at in the "Data" stream, and
// the rewriting of those pointers when the "Data" stream is rebuilt.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"
#include "office97/word/WordTables.h"

class OLEStorage;
class OLEStream;
class MainStream;
class DataStream;
class PlcfFld;

// Sprms of the character runs that point into the "Data" stream.
enum WordCharacterSprm : uint16_t {
    sprmCPicLocation = 0x6A03,
    sprmCFData = 0x0806,
    sprmCFOle2 = 0x080A,
};

// Sprms of paragraphs whose properties live in the "Data" stream.
enum WordParagraphSprm : uint16_t {
    sprmPHugePapx = 0x6645,
    sprmPTableProps = 0x646B,
    sprmPHugePapx2 = 0x6646,
};

// The character property modifiers of one run.
class CharSPRMs {
public:
    // A position below 0 is a run without properties.
    CharSPRMs(OLEStream& mainStream, int64_t chpxPosition);
    virtual ~CharSPRMs();
    bool isPicture() const { return m_pictureRun; }
    bool isData() const { return m_dataRun; }
    bool isOLE2() const { return m_oleRun; }
    bool hasLocation() const { return m_hasLocation; }
    uint32_t picLocation() const { return m_picLocation; }
    uint32_t picLocationOffset() const { return m_operandPosition; }

private:
    bool m_dataRun = false;
    bool m_oleRun = false;
    bool m_pictureRun = false;
    bool m_hasLocation = false;
    uint32_t m_picLocation = 0;
    uint32_t m_operandPosition = 0;
};

// One picture, data block or embedded-object run.
class CharacterPropertyExceptions {
public:
    static const uint32_t kPicfSize = 36;

    // The full reading of a run's block.
    CharacterPropertyExceptions(MainStream& mainStream, DataStream& dataStream, int64_t chpxPosition, bool drawnObject,
                                FileShapeAddress& addresses);
    // Only the run's location: for an object run, the object's number.
    CharacterPropertyExceptions(MainStream& mainStream, int64_t chpxPosition);
    virtual ~CharacterPropertyExceptions();
    CharacterPropertyExceptions(const CharacterPropertyExceptions&) = delete;
    CharacterPropertyExceptions& operator=(const CharacterPropertyExceptions&) = delete;

    uint32_t eostreamID() const { return m_location; }
    void eostreamID(std::vector<uint32_t>& list) const { list.push_back(m_location); }
    bool drawnObject() const { return m_drawnObject; }
    bool picture() const { return m_picture; }
    bool dataBlock() const { return m_dataBlock; }
    bool oleRun() const { return m_oleRun; }
    // Whether the rebuilt "Data" stream gets this run's block and its pointer is
    // rewritten.
    bool written() const { return !m_oleRun && (m_picture || m_dataBlock); }
    Blip* pBlip() { return &m_blip; }
    FileBlipStoreEntry* pfbse() { return &m_fbse; }
    // The anchor this run's picture is shown at, when it has shape properties.
    bool anchor(MSORECT& rect) const;

    void setAnchor(const std::vector<FileBlipStoreEntry*>& mainEntries);
    void write(DataStream& dataStream);

private:
    void readShapeContainer(FileShapeAddress& addresses);
    bool readStoreEntry();

    Blip m_blip;
    bool m_dataBlock = false;
    bool m_drawnObject = false;
    unsigned char m_header[kPicfSize] = {};
    FileBlipStoreEntry m_fbse;
    std::unique_ptr<Record> m_fbseRecord;
    bool m_oleRun = false;
    DataStream* m_data = nullptr;
    uint32_t m_location = 0;
    uint32_t m_operandPosition = 0;
    bool m_picture = false;
    MainStream& m_main;
    std::vector<std::unique_ptr<Properties>> m_properties;
    std::vector<std::unique_ptr<Record>> m_records;
    RecordHeader m_fbseHeader;
    uint32_t m_shapeContainerSize = 0;
    uint32_t m_dataBlockSize = 0;
};

// One character property page (512 bytes of the main stream).
class FKPCHPX {
public:
    struct EOStreams {
        std::unique_ptr<CharacterPropertyExceptions> run;
        int64_t fieldStart = 0;
        bool icon = false;
        bool package = false;
    };

    // carriedPosition is the document's: the last position examined on the page
    // before.
    FKPCHPX(OLEStorage& storage, MainStream& mainStream, DataStream& dataStream, const PieceTable& pieces,
            int64_t pageNumber, FileShapeAddress& addresses, int64_t& carriedPosition);
    virtual ~FKPCHPX();
    FKPCHPX(const FKPCHPX&) = delete;
    FKPCHPX& operator=(const FKPCHPX&) = delete;

    void blipInfo(uint64_t& total) const;
    bool optimize(const BlipTarget& target, const ISettings* settings, sdng::IProgress* progress);
    void setAnchor(const std::vector<FileBlipStoreEntry*>& mainEntries);
    bool IsIconOrPackage(int64_t position) const;
    void eostreamID(std::vector<uint32_t>& list, const PlcfFld& fields) const;
    bool EmbeddedIcon(uint32_t objectNumber);
    bool EmbeddedPackage(int64_t fieldStart);
    void write(DataStream& dataStream);
    size_t size() const { return m_pictures.size(); }
    int64_t offset(size_t i) const;
    // A run points into the "Data" stream in a way this page does not rewrite.
    bool hasUnknownDataPointers() const { return m_unknownPointers; }
    const std::vector<std::unique_ptr<CharacterPropertyExceptions>>& pictures() const { return m_pictures; }
    const std::vector<EOStreams>& objects() const { return m_objects; }

private:
    void parseFKP(int64_t& carriedPosition);
    void parsePicture(size_t run, bool drawn);
    void parseEO(size_t run, int64_t fieldStart);
    uint8_t byteAt(int64_t position);
    bool spansPictureCharacter(size_t run);

    int crun = 0;
    std::vector<int64_t> m_runPositions;
    OLEStorage& m_storage;
    int64_t m_pageNumber;
    DataStream& m_data;
    std::vector<std::unique_ptr<CharacterPropertyExceptions>> m_pictures;
    std::vector<EOStreams> m_objects;
    PieceTable m_pieces;
    MainStream& m_main;
    std::vector<int64_t> m_runStarts;
    FileShapeAddress& m_addresses;
    std::vector<size_t> m_parsedRuns;
    bool m_unknownPointers = false;
};

// One paragraph property page; only the paragraphs whose properties live in
// "Data".
class FKPPAPX {
public:
    struct Pointer {
        uint32_t offset = 0;
        uint32_t operandPosition = 0;
    };

    FKPPAPX(MainStream& mainStream, DataStream& dataStream, int64_t pageNumber);
    virtual ~FKPPAPX();
    void write(DataStream& dataStream);
    const std::vector<Pointer>& tableProperties() const { return m_tableProps; }
    const std::vector<Pointer>& otherProperties() const { return m_other; }

private:
    void writeTableProps(DataStream& dataStream);
    void writeUndocumented(DataStream& dataStream);
    uint32_t copyBlock(DataStream& dataStream, uint32_t offset, uint16_t* firstWord, uint32_t* nestedOffset);

    int crun = 0;
    std::vector<int64_t> m_propertyPositions;
    int64_t m_pageNumber;
    DataStream& m_data;
    MainStream& m_main;
    std::vector<Pointer> m_tableProps;
    std::vector<Pointer> m_other;
};
