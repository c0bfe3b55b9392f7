// Sample data for the PDF image pass tests: noise that does not compress and smooth
// gradients that do, as packed 8-bit samples.
#pragma once

#include <cstdint>
#include <string>

namespace sldctest {

inline std::string noiseSamples(int width, int height, int components, uint32_t seed = 1)
{
    std::string s(static_cast<size_t>(width) * height * components, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string gradientSamples(int width, int height, int components)
{
    std::string s;
    s.reserve(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                s.push_back(static_cast<char>((x * 255 / (width > 1 ? width - 1 : 1) + c * 40 + y / 4) & 0xFF));
    return s;
}

// A smooth picture with some detail, so that JPEG is the natural encoding.
inline std::string photoSamples(int width, int height, int components)
{
    std::string s = gradientSamples(width, height, components);
    std::string n = noiseSamples(width, height, components, 7);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(static_cast<uint8_t>(s[i]) / 2 + static_cast<uint8_t>(n[i]) / 32 + 60);
    return s;
}

} // namespace sldctest
