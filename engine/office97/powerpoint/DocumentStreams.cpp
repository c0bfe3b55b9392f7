/*
 * Keeps the current-user bytes and the map from persist identifiers to record positions, and
 * writes both back once records have moved. CurrentUser holds its whole stream as read and
 * replaces just the edit offset on writing. PersistDirectory is filled, looked up and pruned by
 * identifier, then grouped into runs for the atom it writes; its ordered map puts consecutive
 * identifiers next to each other.
 */
#include "office97/powerpoint/DocumentStreams.h"

#include "base/Exception.h"
#include "office97/OLEStorage.h"
#include "office97/drawing/Record.h"

namespace {
// The current-user stream is small; anything larger is no presentation of this format.
const uint64_t kMaxCurrentUser = 0x20000;
} // namespace

CurrentUser::CurrentUser(OLEStorage& storage) : Stream(L"Current User")
{
    open(storage);
    uint64_t size = oleStream().size();
    // The lower bound covers the reads at 12 and 16 here and the store at 16 in write().
    if (size < 8 + 20 || size > kMaxCurrentUser)
        throw IOException(new StringErrorDetail(L"Error reading Current User Atom"));
    m_bytes.resize(static_cast<size_t>(size));
    readAt(oleStream(), 0, m_bytes.data(), static_cast<uint32_t>(size));
    RecordHeader header;
    header.decode(m_bytes.data());
    if (header.type != RT_CurrentUserAtom)
        throw IOException(new StringErrorDetail(L"Error reading Current User Atom"));
    m_headerToken = readU32(&m_bytes[12]);
    m_offsetToCurrentEdit = readU32(&m_bytes[16]);
}

void CurrentUser::write(OLEStorage& storage)
{
    create(storage);
    std::vector<unsigned char> bytes(m_bytes);
    writeU32(&bytes[16], m_offsetToCurrentEdit);
    Stream::write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    close();
}

void PersistDirectory::addEntry(uint32_t persistId, uint32_t offset)
{
    if (m_entries.count(persistId))
        return;
    UserEdits e;
    e.persistId = persistId;
    e.offset = offset;
    m_entries[persistId] = e;
}

// The pointer stays valid while other entries are added, until this entry is removed.
UserEdits* PersistDirectory::entry(uint32_t persistId)
{
    auto it = m_entries.find(persistId);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<UserEdits*> PersistDirectory::uePointers()
{
    std::vector<UserEdits*> list;
    for (auto& e : m_entries)
        list.push_back(&e.second);
    return list;
}

bool PersistDirectory::removePDEntry(uint32_t persistId)
{
    return m_entries.erase(persistId) > 0;
}

std::vector<std::pair<uint32_t, uint32_t>> PersistDirectory::runs() const
{
    std::vector<std::pair<uint32_t, uint32_t>> list;
    for (const auto& e : m_entries) {
        uint32_t id = e.first;
        // Identifiers 1, 2, 3 and 7 give {1, 3} and {7, 1}; 1 to 4096 give {1, 4095} and {4096,
        // 1}.
        if (!list.empty() && list.back().first + list.back().second == id && list.back().second < kMaxRunCount)
            ++list.back().second;
        else
            list.push_back({id, 1});
    }
    return list;
}

void PersistDirectory::write(OLEStream& stream, const std::map<uint32_t, uint32_t>& newOffsets)
{
    std::vector<std::pair<uint32_t, uint32_t>> list = runs();
    RecordHeader header;
    header.type = RT_PersistDirectoryAtom;
    // One word per run and one per offset: runs {1, 3} and {7, 1} take 4 * (2 + 4) = 24 bytes.
    header.length = static_cast<uint32_t>(4 * (list.size() + m_entries.size()));
    unsigned char b[8];
    header.encode(b);
    stream.write(b, 8);
    for (const auto& run : list) {
        unsigned char word[4];
        // First identifier in the low 20 bits, count above: {1, 3} becomes 0x00300001.
        writeU32(word, (run.first & 0xFFFFF) | (run.second << 20));
        stream.write(word, 4);
        for (uint32_t id = run.first; id < run.first + run.second; ++id) {
            // Raises std::out_of_range when an entry has no new offset, after the header has
            // already been written.
            writeU32(word, newOffsets.at(id));
            stream.write(word, 4);
        }
        m_maxWritten = run.first + run.second - 1;
    }
}
