/*
 * Decides whether stored name bytes are already UTF-8 and, if not, converts them from a code page.
 * The strict check comes first, so a code page name whose bytes happen to form valid UTF-8 is kept
 * unconverted.
 */
#include "zipkit/EntryNameDecoding.h"

#include <cerrno>

#include "charset/CharsetConverter.h"

namespace zipkit {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

} // namespace

bool isValidUTF8(const std::string& bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int follow;
        unsigned long code;
        unsigned long minimum;
        if ((c & 0xE0) == 0xC0) {
            follow = 1;
            code = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            code = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            code = c & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // The lead byte counts in n - i, so a lone 0xC3 at the end (1 <= 1) is refused before the
        // loop reads past the text.
        if (n - i <= static_cast<size_t>(follow))
            return false;
        for (int k = 1; k <= follow; ++k) {
            unsigned char d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<size_t>(follow) + 1;
    }
    return true;
}

std::string decodeEntryName(const std::string& stored, unsigned codePage)
{
    if (isValidUTF8(stored))
        return stored;
    // One converter for one call: it keeps shift state, and names are short.
    charset::CharsetConverter converter("UTF-8", ("CP" + std::to_string(codePage)).c_str());
    std::string out;
    if (!converter.ok()) {
        // Without a converter only ASCII is certain.
        for (char c : stored) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += kReplacement;
        }
        return out;
    }
    std::string input = stored;
    // The converter moves this pointer, so it works on a copy. The text is not empty here, since
    // an empty name passes the UTF-8 check above.
    char* in = &input[0];
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        int stop = converter.convert(in, inLeft, outPtr, outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (stop != 0) {
            // Only the buffer is full; its bytes are already in the result and the next round goes
            // on from where the input stopped.
            if (stop == E2BIG)
                continue;
            // An unmapped or incomplete byte: mark it and go on with the next.
            out += kReplacement;
            ++in;
            --inLeft;
            // Shift state left by the bad byte must not colour the bytes after it.
            converter.reset();
        }
    }
    return out;
}

} // namespace zipkit
