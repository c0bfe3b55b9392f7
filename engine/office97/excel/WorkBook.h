// The "Workbook" stream of an Excel 97-2003 file: its records with the sheets they belong to,
// the picture store of the drawing group with the shapes that show each picture, and the
// stream written back with its stored positions corrected.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sldcengine/sdstring.h"
#include "office97/OLEStream.h"
#include "office97/excel/BIFFRecord.h"
#include "office97/excel/ExcelPicture.h"
#include "office97/excel/SheetGeometry.h"

class ISettings;
class OLEStorage;
class Properties;
namespace sdng {
class IProgress;
}

// What the records call while they are read.
class IWorkBookBuilder {
public:
    virtual const WorkSheet* currentSheet() = 0;
    virtual void handleBOF() = 0;
    virtual void handleEOF() = 0;
    virtual int32_t numSheets() = 0;
    virtual void setPasswordProtected() = 0;

protected:
    ~IWorkBookBuilder() = default;
};

// One entry of the picture store: the entry record inside the drawing-group data and the
// picture it carries, when it carries one and is in use.
struct PictureStoreEntry {
    uint32_t recordOffset = 0;
    uint32_t recordLength = 0;
    uint32_t nameLength = 0;
    std::unique_ptr<ExcelPicture> picture;
};

class WorkBook : public Stream, public IWorkBookBuilder {
public:
    // Reads the stream. "Book" without "Workbook" raises OldVersionException "Old version of
    // Excel"; records that do not fit the stream or unbalanced substreams raise engine failures.
    explicit WorkBook(OLEStorage& storage);
    ~WorkBook() override;

    const WorkSheet* currentSheet() override;
    void handleBOF() override;
    void handleEOF() override;
    int32_t numSheets() override { return static_cast<int32_t>(m_sheets.size()); }
    void setPasswordProtected() override { m_passwordProtected = true; }

    bool passwordProtected() const { return m_passwordProtected; }
    const std::vector<BIFFRecord>& records() const { return m_records; }
    const std::vector<PictureStoreEntry>& entries() const { return m_entries; }
    const std::set<uint32_t>& chartPictures() const { return m_chartPictures; }
    const std::set<uint32_t>& embeddedPDFPictures() const { return m_pdfPictures; }
    // The shape tables of the sheets' own drawings, in stream order.
    std::vector<Properties*> shapeProperties() const;

    void blipInfo(sdng::IProgress* progress);
    // The names of the object storages that could be flattened away.
    void findEO(OLEStorage& storage, std::vector<sdstring>& names) { flattenEO(storage, names, true); }
    // Appends the storage names of the embedded objects that can become their pictures and,
    // unless find only, cuts their Obj records down to a plain picture's.
    void flattenEO(OLEStorage& storage, std::vector<sdstring>& names, bool findOnly);
    // False when cancelled. With flatten, objects are cut away and the previews of embedded
    // documents are optimised too.
    bool optimize(const ISettings* settings, sdng::IProgress* progress, OLEStorage& storage,
                  std::vector<sdstring>& removedObjects, bool flatten);
    // Obj records cut to a plain picture's, by record number.
    const std::set<size_t>& cutObjects() const { return m_cut; }
    // The stream as it is to be written.
    std::vector<unsigned char> output() const;
    // The stream's own writes of bytes stay callable beside the workbook's write.
    using Stream::write;
    void write(OLEStorage& storage);
    void cleanUp();

private:
    void readStream();
    void readBIFFRecords();
    bool endOfFile(const BIFFRecord& record) const;
    void parseRecords();
    void readPictureStore(const std::vector<unsigned char>& data);
    void readSheetDrawing(const std::vector<unsigned char>& data, const WorkSheet* sheet, int32_t depth,
                          const std::vector<const BIFFRecord*>& objs);
    std::vector<unsigned char> pictureStoreBody() const;
    struct SheetDrawing;
    void createProperties(SheetDrawing& drawing);
    // Gives each picture the sheets' shape tables that show it.
    void associatePictures();
    // Drops the crops the optimiser added and brings every changed table into its record.
    void updateProperties();
    void patchProperties(std::vector<unsigned char>& out, const std::vector<uint32_t>& newPositions) const;
    const unsigned char* body(const BIFFRecord& record) const { return m_bytes.data() + record.dataOffset(); }

    std::vector<unsigned char> m_bytes;
    std::vector<BIFFRecord> m_records;
    std::vector<BIFFColumn> m_columns;
    std::vector<BIFFRow> m_rows;
    std::vector<std::unique_ptr<WorkSheet>> m_sheets;
    std::vector<int32_t> m_sheetLevels;
    // The drawing group: its records (first and count) and their joined bodies.
    size_t m_groupFirst = 0;
    size_t m_groupCount = 0;
    std::vector<unsigned char> m_groupData;
    // The joined drawing-group data as a stream, for the picture records read from it.
    OLEStream m_groupStream;
    std::vector<std::unique_ptr<SheetDrawing>> m_drawings;
    std::vector<PictureStoreEntry> m_entries;
    // Where the picture store container's header lies in the joined bodies.
    uint32_t m_storeOffset = 0;
    bool m_haveStore = false;
    std::set<uint32_t> m_chartPictures;
    std::set<uint32_t> m_pdfPictures;
    std::set<size_t> m_cut;
    bool m_passwordProtected = false;
    int32_t m_bofCount = 0;
    int32_t m_nestingLevel = 0;
};
