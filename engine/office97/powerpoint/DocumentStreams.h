// The "Current User" stream and the persist directory of a presentation's document stream.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "office97/OLEStream.h"

class OLEStorage;
class Record;

// Header tokens of the current-user atom.
const uint32_t kHeaderTokenPlain = 0xE391C05Fu;
const uint32_t kHeaderTokenEncrypted = 0xF3D1C4DFu;

class CurrentUser : public Stream {
public:
    using Stream::write;
    // Opens and reads "Current User"; raises IOException "Error reading Current User Atom"
    // when it holds no current-user atom.
    explicit CurrentUser(OLEStorage& storage);
    uint32_t magicNumber() const { return m_headerToken; }
    uint32_t offsetToCurrentEdit() const { return m_offsetToCurrentEdit; }
    void offsetToCurrentEdit(uint32_t offset) { m_offsetToCurrentEdit = offset; }
    // Writes the stream as read with the new offset to the current edit.
    void write(OLEStorage& storage);

private:
    std::vector<unsigned char> m_bytes;
    uint32_t m_headerToken = 0;
    uint32_t m_offsetToCurrentEdit = 0;
};

// One persist object: its identifier, where its record was and the record itself.
struct UserEdits {
    uint32_t persistId = 0;
    uint32_t offset = 0;
    uint32_t writtenLength = 0;
    Record* record = nullptr;
};

class PersistDirectory {
public:
    static const uint32_t kMaxRunCount = 0xFFF;

    // The first entry added for an identifier wins.
    void addEntry(uint32_t persistId, uint32_t offset);
    UserEdits* entry(uint32_t persistId);
    size_t size() const { return m_entries.size(); }
    // Entries in identifier order.
    std::vector<UserEdits*> uePointers();
    // Removes the entry; false when there was none.
    bool removePDEntry(uint32_t persistId);
    // Runs of consecutive identifiers, split where a count would not fit its 12 bits.
    std::vector<std::pair<uint32_t, uint32_t>> runs() const;
    uint32_t entriesRequired() const { return static_cast<uint32_t>(runs().size()); }
    // Writes the directory atom; the offsets are the new positions of the entries' records.
    void write(OLEStream& stream, const std::map<uint32_t, uint32_t>& newOffsets);
    uint32_t maxPersistWritten() const { return m_maxWritten; }

private:
    std::map<uint32_t, UserEdits> m_entries;
    uint32_t m_maxWritten = 0;
};
