// Marks the embedded-object entries of a written package with the compression flag, in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "sldcengine/sdstring.h"

class ObjectBinZipFix {
public:
    explicit ObjectBinZipFix(const sdstring& path);
    ~ObjectBinZipFix();
    ObjectBinZipFix(const ObjectBinZipFix&) = delete;
    ObjectBinZipFix& operator=(const ObjectBinZipFix&) = delete;

    // Sets bits 1 and 2 of the flag of every entry whose name contains "oleObject", in the
    // central directory and in the local header; nothing else in the file changes.
    // Throws IOException.
    void fixFormat();

private:
    void readZipEndLocator(int64_t* directoryOffset);
    void readZipEntry();
    void readZipDirectory();
    void readZipDigitalSignature();
    // Check an entry's two flags and queue their new values.
    void modifyFlagInDirEntry(uint16_t directoryFlag);
    void modifyFlagInLocalFileHeader(uint16_t directoryFlag, uint32_t localHeaderOffset);
    // Writes the queued flags and reads each back.
    void applyPendingWrites();

    void readFileName(uint16_t length);
    void readExtraField(uint16_t length);
    void readData(uint32_t length);
    void skipData(uint64_t length);
    void deleteBuffers();

    // Reads exactly count bytes at the current position or throws the parse failure.
    void readExact(void* buffer, size_t count);
    bool findEndLocator(int64_t* position);
    void seekTo(int64_t position, const wchar_t* failure);
    void writeFlagAt(int64_t position, uint16_t value, const wchar_t* failure);
    uint16_t readFlagAt(int64_t position, const wchar_t* failure);
    void closeFile();

    sdstring m_path;
    FILE* m_file = nullptr;
    int64_t m_position = 0;
    int64_t m_recordStart = 0;
    int64_t m_recordEnd = 0;
    std::vector<unsigned char> m_name;
    std::vector<unsigned char> m_data;
    std::vector<unsigned char> m_extra;
    int64_t m_fileSize = 0;

    struct PendingWrite {
        int64_t position;
        uint16_t value;
        const wchar_t* failure;
    };
    std::vector<PendingWrite> m_pendingWrites;
};
