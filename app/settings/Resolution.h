// The screen size for which a sub-profile downsamples pictures, with the standard sizes.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace sda {

// Pairs a width and height with a flag for custom sizes. The flag takes part in equality, so the
// custom 1280 × 720 is not equal to the balanced resolution of the same size.
struct Resolution {
    uint64_t width = 0;
    uint64_t height = 0;
    bool isCustom = false;

    static const std::vector<Resolution>& possibleResolutions();
    static Resolution resolutionWithWidthHeight(uint64_t width, uint64_t height) { return {width, height, false}; }
    static Resolution balancedResolution() { return {1280, 720, false}; }
    static Resolution strongResolution() { return {960, 540, false}; }
    static Resolution basicResolution() { return {1920, 1080, false}; }
    static Resolution customResolution() { return {1280, 720, true}; }

    bool isStandard() const;
    QString stringValue() const;
    bool operator==(const Resolution& o) const
    {
        return isCustom == o.isCustom && width == o.width && height == o.height;
    }
    bool operator!=(const Resolution& o) const { return !(*this == o); }
    // Agrees with operator==: equal values give equal hashes. 1280 × 720 gives 2000, or 2001 when
    // custom. Swapping width and height gives the same hash, so equality must still decide.
    uint64_t hash() const { return width ^ height ^ (isCustom ? 1u : 0u); }
};

} // namespace sda
