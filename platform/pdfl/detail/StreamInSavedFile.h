// Inside the layer only: the data of one uncompressed stream in a file the layer has just
// written, replaced in place, or given another length by moving what follows it and writing
// the cross-reference section again exactly as the writer would have written it.
#pragma once

#include <cstdint>
#include <string>

namespace pdfl {

class StreamInSavedFile {
public:
    // Finds the data of the stream object the writer put at `objectOffset`; false when the
    // file does not hold `data` there as the writer writes a stream (encrypted data, say).
    bool locate(const std::string& path, uint64_t objectOffset, const std::string& data);
    uint64_t fileLength() const { return m_fileLength; }
    // The length the file takes with the data `length` bytes long. False when its layout
    // does not let the bytes move: a linearised file, or a cross-reference section this
    // class cannot write again byte for byte as the writer did.
    bool planLength(uint64_t length, uint64_t& fileLength);
    // Writes the data, as long as the last plan said (or as long as the data found when
    // nothing was planned), into the file. Raises pdfl::Error when the file cannot be written.
    void write(const std::string& data);

private:
    bool planClassic(int64_t shift);
    bool planStream(int64_t shift);

    std::string m_path;
    uint64_t m_fileLength = 0;
    uint64_t m_objectOffset = 0;
    // The digits of the stream's /Length.
    uint64_t m_lengthAt = 0;
    uint64_t m_lengthDigits = 0;
    uint64_t m_dataAt = 0;
    uint64_t m_dataLength = 0;
    // A planned move: the new length, the cross-reference section and what ends the file.
    bool m_planned = false;
    uint64_t m_newLength = 0;
    uint64_t m_sectionAt = 0;
    uint64_t m_sectionEnd = 0;
    std::string m_section;
    std::string m_tail;
};

} // namespace pdfl
