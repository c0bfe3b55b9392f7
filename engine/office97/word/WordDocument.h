// One Word 97-2003 document: checked and read at construction, its pictures
// optimised, its embedded objects flattened into their previews when asked, and
// written as a new compound file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sldcengine/Settings.h"
#include "office97/CompoundFile.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"
#include "office97/word/WordTables.h"

class MainStream;
class TableStream;
class DataStream;
class FKPCHPX;
class FKPPAPX;

class WordDocument : public CompoundFile {
public:
    // One drawing of the table stream.
    struct MSOFBTDGCONTAINER {
        int64_t offset = 0;
        int64_t size = 0;
        std::vector<std::unique_ptr<Record>> records;
        uint8_t label = 0;
    };

    static MSOPOINT m_slideSize;
    static const wchar_t OBJECTPOOL[];
    // The revising application's mark of a file saved by Word.
    static const int16_t kWordMagic = 0x6A62;

    // Failures pass to the caller after what was read is released.
    WordDocument(const sdstring& inputPath, const sdstring& outputPath, bool officeCheck, bool skipNewVersionCheck);
    ~WordDocument() override;

    bool encryptedFile() const { return m_encrypted; }
    bool complexFile() const { return m_complex; }
    bool wordSaved() const { return m_wordSaved; }
    void blipInfo(sdng::IProgress* progress);
    // False when cancelled.
    bool optimize(const ISettings* settings, sdng::IProgress* progress);
    void write();
    bool hasHiddenContent() const { return m_hiddenContent; }
    bool hiddenContentRemoved() const { return m_hiddenContentRemoved; }
    uint32_t mainStreamSizeIncludingBLIPs() const;
    bool contentPresentAfterLastBLIP() const;
    void cleanUp();

    size_t pictureCount() const { return m_fbse.size(); }
    const std::vector<std::unique_ptr<FKPCHPX>>& characterPages() const { return m_chpx; }
    const std::vector<std::unique_ptr<FKPPAPX>>& paragraphPages() const { return m_papx; }
    const PieceTable& pieceTable() const { return m_pieceTable; }
    const std::vector<std::unique_ptr<Properties>>& shapeProperties() const { return m_properties; }
    std::vector<FileBlipStoreEntry*> fbsePointers() const;

    // Shared with the workbook optimiser.
    static void associateProperties(const std::vector<FileBlipStoreEntry*>& entries,
                                    const std::vector<Properties*>& properties);
    static void parseRecords(const std::vector<Record*>& records, std::vector<std::unique_ptr<Properties>>& properties,
                             OLEStream& stream, const FileShapeAddress& addresses);
    static void setContainerLevel(const std::vector<Record*>& records);
    // Reads the container at the offset and every record inside it, none past the
    // limit.
    static void readRecords(OLEStream& stream, uint64_t offset, uint64_t limit,
                            std::vector<std::unique_ptr<Record>>& records);

private:
    void read();
    void createFBSE();
    void readDrawingContainers();
    void writeMainStream();
    void writeTableStream();
    void writeObjectPool();

    bool m_keepObjects = true;
    DOP m_dop;
    FileShapeAddress m_addresses;
    std::unique_ptr<DataStream> m_data;
    std::vector<std::unique_ptr<MSOFBTDGCONTAINER>> m_drawings;
    std::vector<std::unique_ptr<FileBlipStoreEntry>> m_fbse;
    std::vector<std::unique_ptr<Record>> m_fbseRecords;
    std::vector<uint64_t> m_fbsePositions;
    std::vector<std::unique_ptr<Blip>> m_blips;
    std::vector<std::unique_ptr<FKPCHPX>> m_chpx;
    std::vector<std::unique_ptr<FKPPAPX>> m_papx;
    PieceTable m_pieceTable;
    std::unique_ptr<MainStream> m_main;
    std::vector<std::unique_ptr<Properties>> m_properties;
    TableStream* m_table = nullptr;
    std::unique_ptr<TableStream> m_table0;
    std::unique_ptr<TableStream> m_table1;
    bool m_hiddenContent = false;
    bool m_hiddenContentRemoved = false;
    bool m_encrypted = false;
    bool m_complex = false;
    bool m_wordSaved = false;
    // The last text position the run classification examined, carried from page
    // to page of this document only.
    int64_t m_carriedPosition = 0;
    // Size change of the drawing data in the table stream, known once it is
    // written.
    int64_t m_tableDelta = 0;
};
