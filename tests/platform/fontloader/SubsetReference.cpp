// Writes subsetSample's bytes, over HarfBuzz linked in, to stdout: what the loader's forwarders
// must give. Arguments: the font file, "TrueType" or "OpenType", then 1 to keep glyph numbers.
#include "SubsetSample.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const pdfl::detail::FontFormat format =
        std::strcmp(argv[2], "TrueType") == 0 ? pdfl::detail::FontFormat::TrueType : pdfl::detail::FontFormat::OpenType;
    const std::string bytes = fontloadertest::subsetSample(argv[1], format, std::strcmp(argv[3], "1") == 0);
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
