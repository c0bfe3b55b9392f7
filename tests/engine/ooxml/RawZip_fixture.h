// Builds small stored zip archives byte by byte, with every flag and record under the test's control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sldctest {

struct RawZipEntry {
    std::string name;
    std::string data;
    uint16_t localFlag = 0;
    uint16_t centralFlag = 0;
    std::string localExtra;
    std::string centralExtra;
    std::string comment;
};

struct RawZipOptions {
    std::string archiveComment;
    // A digital signature record between the directory and the end record.
    std::string digitalSignature;
    bool withDigitalSignature = false;
    // Zip64 end record and locator between the directory and the end record.
    bool withZip64Records = false;
};

struct RawZip {
    std::string bytes;
    // Where each entry's two flag bytes stand, in entry order.
    std::vector<size_t> localFlagAt;
    std::vector<size_t> centralFlagAt;
    size_t localHeaderAt0 = 0;
    size_t directoryAt = 0;
    size_t endRecordAt = 0;
};

RawZip buildRawZip(const std::vector<RawZipEntry>& entries, const RawZipOptions& options = {});

void putLE16(std::string& bytes, size_t at, uint16_t value);
void putLE32(std::string& bytes, size_t at, uint32_t value);
uint16_t getLE16(const std::string& bytes, size_t at);

} // namespace sldctest
