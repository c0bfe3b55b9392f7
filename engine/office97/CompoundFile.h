// Base of the 97-2003 document classes: the compound file read from the input path and
// written at the output path.
#pragma once

#include <vector>

#include "sldcengine/sdstring.h"
#include "office97/OLEStorage.h"

class CompoundFile {
public:
    // Opens the input; its failures pass to the caller.
    CompoundFile(const sdstring& inputPath, const sdstring& outputPath);
    virtual ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    void open() { m_storage.open(m_inputPath); }
    void create() { m_storage.create(m_outputPath); }
    OLEStorage& oleStorage() { return m_storage; }
    uint32_t copy(const sdstring& name) { return m_storage.copy(name); }
    // Copies the named storage without the listed children; the status.
    uint32_t copy(const sdstring& name, const std::vector<sdstring>& skippedChildren)
    {
        return m_storage.pRStorage()->CopyElementWithout(name.c_str(), m_storage.pWStorage(), skippedChildren);
    }
    bool subStorage(const sdstring& name) { return m_storage.subStorage(name); }
    const sdstring& inputPath() const { return m_inputPath; }
    const sdstring& outputPath() const { return m_outputPath; }

private:
    OLEStorage m_storage;
    sdstring m_inputPath;
    sdstring m_outputPath;
};
