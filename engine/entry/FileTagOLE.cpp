/*
 * Keeps the tag of a compound file as a run of chunks, each a type byte, a length byte and the
 * data. load takes the run from the blob property, or from the hexadecimal one when there is no
 * blob, and parse turns it into the version, size and settings items. save loads first, so that
 * chunks of unknown type survive, then builds a second compound file, copies the elements across,
 * sets both properties and finishes with a rename to the original path.
 */
#include "entry/FileTagOLE.h"

#include <cerrno>
#include <cstdio>

#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/IStorage.h"
#include "office97/OLEUserDefinedProperties.h"
#include "office97/PropertySet.h"

namespace {

struct StorageDeleter {
    void operator()(IStorage* storage) const { delete storage; }
};
typedef std::unique_ptr<IStorage, StorageDeleter> StoragePtr;

// Unlike isStructuredStorage, this throws when the file does not open. The caller owns the storage
// it returns.
StoragePtr openInput(const sdstring& path)
{
    IStorage* storage = nullptr;
    uint32_t status = StgOpenStorage(path.c_str(), nullptr, 0x12, nullptr, 0, &storage);
    if (status != StorageStatusSuccess)
        throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"opening storage"));
    return StoragePtr(storage);
}

int hexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Odd length or a character that is no hex digit gives an empty result, never a partial one, and
// parse then finds no chunks. The text "b5" gives 11 << 4 | 5, which is the byte 181.
ByteString fromHex(const sdstring& text)
{
    ByteString bytes;
    if (text.size() % 2)
        return bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return ByteString();
        bytes.append(static_cast<unsigned char>(hi << 4 | lo));
    }
    return bytes;
}

} // namespace

const wchar_t FileTagOLE::kBlobProperty[] = L"SDTAG";
const wchar_t FileTagOLE::kTextProperty[] = L"SDTAG2";

FileTagOLE::FileTagOLE(const sdstring& path) : StoredFileTag(path) { }
FileTagOLE::~FileTagOLE() = default;

bool FileTagOLE::isStructuredStorage(const sdstring& path)
{
    IStorage* storage = nullptr;
    if (StgOpenStorage(path.c_str(), nullptr, 0x12, nullptr, 0, &storage) != StorageStatusSuccess)
        return false;
    delete storage;
    return true;
}

ByteString FileTagOLE::bytesOf(const tagPROPVARIANT& value)
{
    switch (value.vt) {
    case VT_BLOB:
        return ByteString(value.blob.begin(), value.blob.end());
    case VT_LPSTR:
        // Narrow text is widened first, so that one decoder serves both text types.
        return fromHex(toUTF32(std::string(value.narrow.c_str())));
    case VT_LPWSTR:
        return fromHex(value.wide);
    default:
        return ByteString();
    }
}

sdstring FileTagOLE::hexOf(const ByteString& bytes)
{
    sdstring text;
    for (unsigned char b : bytes) {
        wchar_t pair[3];
        // The leading zero keeps every byte at two characters, which fromHex relies on: 5 becomes
        // "05". The third element of pair holds the terminator.
        std::swprintf(pair, 3, L"%02x", b);
        text += pair;
    }
    return text;
}

bool FileTagOLE::parse(const ByteString& content)
{
    size_t at = 0;
    // at never passes the length, so the subtraction cannot go below zero. A single byte left over
    // ends the loop.
    while (content.length() - at >= 2) {
        unsigned char type = content[at], length = content[at + 1];
        // A chunk that claims more data than is left ends the parse; the chunks read before it are
        // kept.
        if (at + 2 + length > content.length())
            break;
        ByteString data(content.begin() + static_cast<long>(at + 2),
                        content.begin() + static_cast<long>(at + 2 + length));
        // Moving on before the type is examined lets each continue below skip a chunk of the wrong
        // length without meeting it again.
        at += 2 + length;
        if (type == 0) {
            if (length != 8)
                continue;
            LastOptimizedSize size;
            // Both halves are little-endian with the low half first: the bytes 00 10 00 00 00 00
            // 00 00 give low 4096 and high 0.
            size.low = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
            size.high = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
            m_lastOptimizedSize = std::make_shared<LastOptimizedSize>(size);
        } else if (type == 1) {
            if (length != 2)
                continue;
            VersionInfo version;
            // Two bytes hold four values of four bits each: B5 01 gives major 11, minor 5, build 0
            // and server true.
            version.major = data[0] >> 4;
            version.minor = data[0] & 0xF;
            version.build = data[1] >> 4;
            version.server = (data[1] & 0xF) != 0;
            m_version = std::make_shared<VersionInfo>(version);
        } else if (type == 2) {
            SettingsInfo settings;
            if (settings.decode(data))
                m_settings = std::make_shared<SettingsInfo>(settings);
        } else {
            m_foreign.push_back({type, data});
        }
    }
    return true;
}

ByteString FileTagOLE::content() const
{
    ByteString bytes;
    if (m_lastOptimizedSize) {
        bytes.append(0);
        bytes.append(8);
        for (uint32_t half : {m_lastOptimizedSize->low, m_lastOptimizedSize->high})
            for (int i = 0; i < 4; ++i)
                bytes.append(static_cast<unsigned char>(half >> (8 * i)));
    }
    if (m_version) {
        bytes.append(1);
        bytes.append(2);
        // Each number has four bits, so only 0 to 15 survive being written and read again.
        bytes.append(static_cast<unsigned char>((m_version->major & 0xF) << 4 | (m_version->minor & 0xF)));
        bytes.append(static_cast<unsigned char>((m_version->build & 0xF) << 4 | (m_version->server ? 1 : 0)));
    }
    if (m_settings) {
        ByteString encoded = m_settings->encode();
        bytes.append(2);
        bytes.append(static_cast<unsigned char>(encoded.length()));
        bytes.append(encoded);
    }
    // Foreign chunks follow the known ones in the order they were read. Their lengths came from a
    // single byte, so they fit into one again.
    for (const Chunk& chunk : m_foreign) {
        bytes.append(chunk.type);
        bytes.append(static_cast<unsigned char>(chunk.bytes.length()));
        bytes.append(chunk.bytes);
    }
    return bytes;
}

void FileTagOLE::load()
{
    if (m_loaded)
        return;
    StoragePtr input = openInput(m_path);
    OLEUserDefinedProperties properties(input.get(), nullptr);
    tagPROPVARIANT value;
    bool found = false;
    try {
        found = properties.getProperty(kBlobProperty, value) || properties.getProperty(kTextProperty, value);
    } catch (const IOException&) {
        // A file without a property stream has no tag.
        found = false;
    }
    if (found)
        parse(bytesOf(value));
    // Set last, so that a load that throws is tried again on the next call.
    m_loaded = true;
}

void FileTagOLE::save()
{
    load();
    ByteString bytes = content();
    // With no items and no foreign chunks there is nothing to record, and the file is left as it
    // is.
    if (bytes.empty())
        return;
    std::string path = toUTF8(m_path);
    // The tagged copy is made beside the file and replaces it only once it is complete.
    std::string staged = path + ".sldctag";
    {
        // The enclosing block ends before the rename, so that both storage objects are destroyed
        // by then.
        StoragePtr input = openInput(m_path);
        IStorage* created = nullptr;
        uint32_t status = StgCreateDocfile(staged, 4114, 0, &created);
        if (status != StorageStatusSuccess)
            throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"creating storage"));
        StoragePtr output(created);
        try {
            IEnumSTATSTG* raw = nullptr;
            if (input->EnumElements(0, nullptr, 0, &raw) != StorageStatusSuccess)
                throw IOException(new HRESULTErrorDetail(1, L"enumerating storage"));
            std::unique_ptr<IEnumSTATSTG> elements(raw);
            tagSTATSTG description;
            while (elements->Next(1, &description, nullptr) == StorageStatusSuccess) {
                // Takes over the name at once, so that it is freed on the continue and when a copy
                // throws.
                std::unique_ptr<wchar_t[]> name(description.name);
                // This stream is left out of the plain copy because the properties object below,
                // which is given both storages, supplies the document properties to the new file.
                if (sdstring(name.get()) == kDocSummaryStreamName)
                    continue;
                if (input->MoveElementTo(name.get(), output.get(), name.get(), StorageMoveCopy) != StorageStatusSuccess)
                    throw IOException(new HRESULTErrorDetail(1, L"copying storage"));
            }
            OLEUserDefinedProperties properties(input.get(), output.get());
            tagPROPVARIANT blob;
            blob.vt = VT_BLOB;
            blob.blob.assign(bytes.begin(), bytes.end());
            tagPROPVARIANT text;
            text.vt = VT_LPWSTR;
            text.wide = hexOf(bytes);
            properties.setProperty(kBlobProperty, blob);
            properties.setProperty(kTextProperty, text);
            properties.commit();
            if (output->Release() != StorageStatusSuccess)
                throw IOException(new HRESULTErrorDetail(1, L"writing storage"));
        } catch (...) {
            // The storage is released before the remove, so that the incomplete file is no longer
            // held open when it is deleted. The exception then goes on to the caller.
            output.reset();
            std::remove(staged.c_str());
            throw;
        }
    }
    if (std::rename(staged.c_str(), path.c_str()) != 0) {
        std::remove(staged.c_str());
        throw IOException(new ErrnoErrorDetail(errno));
    }
}
