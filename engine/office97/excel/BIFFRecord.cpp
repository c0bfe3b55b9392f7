#include "office97/excel/BIFFRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "office97/drawing/Record.h"

namespace {

bool contains(const unsigned char* bytes, uint32_t count, const char* text)
{
    size_t n = std::strlen(text);
    if (count < n)
        return false;
    const unsigned char* end = bytes + count;
    return std::search(bytes, end, text, text + n) != end;
}

} // namespace

EmbeddedObjectInfo inspectObj(const unsigned char* body, uint32_t length)
{
    EmbeddedObjectInfo info;
    if (length < 4 || readU16(body) != ftCmo)
        return info;
    uint32_t at = 4u + readU16(body + 2);
    while (at + 4 <= length) {
        uint16_t ft = readU16(body + at);
        uint16_t cb = readU16(body + at + 2);
        if (ft == ftEnd)
            break;
        if (at + 4 + cb > length)
            break;
        const unsigned char* data = body + at + 4;
        if (ft == ftPioGrbit) {
            if (cb >= 2 && (readU16(data) & 0x0008) != 0)
                info.shownAsIcon = true;
        } else if (ft == ftPictFmla) {
            info.hasFormula = true;
            info.pdf = (cb >= 22 && contains(data, cb, "AcroExch.Document.")) ||
                       (cb >= 20 && contains(data, cb, "Acrobat Document"));
            info.package = contains(data, cb, "Package") || contains(data, cb, "Petta.Document");
            // The object's storage number follows the formula.
            if (cb >= 8) {
                char name[16];
                std::snprintf(name, sizeof name, "MBD%08X", readU32(data + cb - 4));
                info.storageName.assign(name, name + std::strlen(name));
                info.hasStorage = true;
            }
            break;
        }
        at += 4u + cb;
    }
    return info;
}
