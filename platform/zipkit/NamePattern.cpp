#include "zipkit/NamePattern.h"

namespace zipkit {

bool matchesNamePattern(const std::string& pattern, const std::string& name)
{
    // Greedy with one back-track point: the last star seen. Linear in practice and
    // never recursive, whatever the number of stars.
    size_t p = 0, n = 0;
    size_t starAt = std::string::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace zipkit
