/*
 * Encodes and decodes little-endian record headers, walks nested containers into a flat list, and
 * writes records back one by one. Record::write takes a body from the first source present:
 * replacement bytes, a replacement file, or the original stream. Whoever replaces a body must also
 * set the header length, since write compares the two and raises on a difference.
 */
#include "office97/drawing/Record.h"

#include "base/Exception.h"
#include "base/ZlibStreams.h"
#include "office97/OLEStream.h"

void RecordHeader::decode(const unsigned char bytes[8])
{
    verInstance = readU16(bytes);
    type = readU16(bytes + 2);
    length = readU32(bytes + 4);
}

void RecordHeader::encode(unsigned char bytes[8]) const
{
    writeU16(bytes, verInstance);
    writeU16(bytes + 2, type);
    writeU32(bytes + 4, length);
}

uint16_t readU16(const unsigned char* b)
{
    // The low byte comes first: 0x1D, 0xF0 reads as 0xF01D.
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
uint32_t readU32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
void writeU16(unsigned char* b, uint16_t v)
{
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
void writeU32(unsigned char* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

void readAt(OLEStream& stream, uint64_t offset, void* buffer, uint32_t count)
{
    // The range is checked before seeking, so callers get either the full range or an exception.
    // The sum is 64-bit and does not wrap at 4 GB.
    if (offset + count > stream.size())
        throw UnexpectedEOFException(new StringErrorDetail(L"record runs past the end of the stream"));
    stream.seek(static_cast<int64_t>(offset), 0);
    stream.read(buffer, count, nullptr);
}

Record::~Record() = default;

TempFile& Record::tempFile()
{
    // From the first call on, write takes the body from this file, even if nothing was put in it.
    if (!m_tempFile)
        m_tempFile.reset(new TempFile(true, false));
    return *m_tempFile;
}

bool Record::zlibTempFile()
{
    if (!m_tempFile)
        return false;
    std::unique_ptr<TempFile> deflated;
    try {
        deflated.reset(new TempFile(true, false));
        {
            TempFileInputStream in(*m_tempFile);
            FileOutputStream file(deflated->name(), false);
            {
                // The inner scope ends the compressor before the file under it is closed.
                ZlibOutputStream zlib(file, -1);
                CRCOutputStream crc(zlib);
                copyBytes(in, crc);
                zlib.finish();
            }
            file.close();
        }
    } catch (...) {
        return false;
    }
    // The old file is replaced only after the whole deflation succeeded, so a failure leaves it
    // usable. The header length still has to be set to the new size.
    m_tempFile = std::move(deflated);
    return true;
}

uint64_t Record::write(OLEStream& output, OLEStream& source)
{
    unsigned char bytes[8];
    m_header.encode(bytes);
    output.write(bytes, 8);
    // A container writes just its header, because its children are records of their own and follow
    // in list order.
    if (container())
        return 8;
    if (m_hasBody) {
        if (m_body.size() != m_header.length)
            throw UnexpectedStructureException(
                new StringErrorDetail(L"replacement body differs from its record length"));
        output.write(m_body.data(), static_cast<uint32_t>(m_body.size()));
        return 8 + m_body.size();
    }
    if (m_tempFile) {
        uint64_t written = 0;
        // Instance 1 puts the uncompressed length in front of the data, and the header length
        // counts it: 500 deflated bytes need a length of 504.
        if (instance() == 1) {
            unsigned char size[4];
            writeU32(size, m_uncompressedLength);
            output.write(size, 4);
            written = 4;
        }
        TempFileInputStream in(*m_tempFile);
        OLEStreamOutputStream out(output);
        written += copyBytes(in, out);
        if (written != m_header.length)
            throw UnexpectedStructureException(
                new StringErrorDetail(L"replacement file differs from its record length"));
        return 8 + written;
    }
    return 8 + source.copy(m_bodyOffset, m_header.length);
}

void readContainerChildren(OLEStream& stream, Record* container, uint64_t body, uint64_t end,
                           std::vector<std::unique_ptr<Record>>& records, size_t cap, const wchar_t* tooManyText)
{
    struct Open {
        Record* record;
        uint64_t end;
    };
    // An explicit stack replaces recursion, so deep nesting in a file cannot exhaust the call
    // stack.
    std::vector<Open> stack{{container, end}};
    uint64_t position = body;
    unsigned char h[8];
    RecordHeader header;
    while (!stack.empty()) {
        Open& top = stack.back();
        // Containers ending at the same place close one per pass. With an outer body from 8 to 36
        // and an inner one from 16 to 36, position 36 pops both. An empty container closes at
        // once.
        if (position == top.end) {
            stack.pop_back();
            continue;
        }
        if (position + 8 > top.end)
            throw IOException(new StringErrorDetail(L"Container length overrun"));
        readAt(stream, position, h, 8);
        header.decode(h);
        uint64_t childBody = position + 8;
        // A child must fit its direct parent, which keeps the position from ever passing the end
        // tested above.
        if (childBody + header.length > top.end)
            throw IOException(new StringErrorDetail(L"Container length overrun"));
        // The cap applies to the whole list, including records added before this call.
        if (records.size() >= cap)
            throw UnexpectedStructureException(new StringErrorDetail(tooManyText));
        std::unique_ptr<Record> child(new Record(header, static_cast<uint32_t>(childBody)));
        child->parent(top.record);
        bool isContainer = child->container();
        child->containerLevel(isContainer ? top.record->containerLevel() + 1 : 0);
        Record* childPtr = child.get();
        records.push_back(std::move(child));
        if (isContainer) {
            // Growing the stack may move its entries, so top must not be used after this push.
            stack.push_back({childPtr, childBody + header.length});
            position = childBody;
        } else {
            position = childBody + header.length;
        }
    }
}
