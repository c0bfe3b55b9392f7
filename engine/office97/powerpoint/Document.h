// The "PowerPoint Document" stream: the user edits and persist directory, the record headers
// of every persist object, the picture store entries and shape tables found in them, and the
// rewrite of the stream with one persist directory and one user edit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "sldcengine/Settings.h"
#include "office97/OLEStream.h"
#include "office97/powerpoint/DocumentStreams.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"

class OLEStorage;
class Pictures;

class Document : public Stream {
public:
    using Stream::read;
    using Stream::write;
    struct EmbObjProgIdPibPair {
        int pib = -1;
        sdstring progId;
        bool removed = false;
    };

    explicit Document(OLEStorage& storage);
    ~Document() override;

    // False when the newest user edit says the document is encrypted; structure failures raise.
    bool read(uint32_t offsetToCurrentEdit);
    void blipInfo(sdng::IProgress* progress, Pictures& pictures);
    // Removes embedded objects when asked, then optimises the pictures; false when cancelled.
    bool optimize(Pictures& pictures, const ISettings* settings, sdng::IProgress* progress);
    // Gives the changed records their new bodies and checks every container's length.
    void updateProperties();
    void updateFBSE();
    uint32_t offsetToCurrentEdit();
    void write(OLEStorage& storage);

    bool hasHiddenContent() const { return m_hiddenContent; }
    bool hiddenContentRemoved() const;
    PersistDirectory& persistDirectory() { return m_persist; }
    std::vector<Record*> ptrRecord() const;
    std::vector<FileBlipStoreEntry*> fbsePointers() const;
    std::vector<Properties*> propertiesPointers() const;
    MSOPOINT slideSize() const { return m_slideSize; }
    const std::map<int, EmbObjProgIdPibPair>& objects() const { return m_objects; }

    // Record-list editing: every enclosing container's length follows.
    void adjustRecordLength(Record* record, int64_t delta);
    void removeRecord(size_t position);
    void removeContainer(size_t position);

private:
    void readPersistDirectory(uint32_t offset);
    void readRecords();
    // Raises when some bytes of the stream other than zeros lie outside every record the
    // edits name.
    void checkCoverage();
    void refuseRecordsIn(uint64_t begin, uint64_t end);
    void parseRecords();
    bool removeEmbedded(size_t listIndex, bool flatten);
    void flattenShape(Properties& shape, int objectId);
    bool optimizeBlipIndex(bool flatten, int n, bool& keptPreview) const;
    size_t indexOf(const Record* record) const;
    size_t endOfDescendants(size_t index) const;
    void checkLengths();

    std::map<int, EmbObjProgIdPibPair> m_objects;
    std::vector<int> m_removalCandidates;
    uint32_t m_offsetToCurrentEdit = 0;
    uint32_t m_offsetToPersistDirectory = 0;
    PersistDirectory m_persist;
    std::vector<std::unique_ptr<FileBlipStoreEntry>> m_fbse;
    std::vector<std::unique_ptr<Record>> m_records;
    std::vector<std::unique_ptr<Properties>> m_properties;
    MSOPOINT m_slideSize;
    std::vector<unsigned char> m_userEdit;
    // What the user edits and persist directories of every edit cover, and the offsets of every
    // edit's persist objects, superseded ones included.
    std::vector<std::pair<uint64_t, uint64_t>> m_editSpans;
    std::vector<uint32_t> m_objectOffsets;
    uint32_t m_docPersistIdRef = 1;
    bool m_hiddenContent = false;
    PowerPointClientAnchorReader m_anchorReader;
};
