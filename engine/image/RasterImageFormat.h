// Format codes of the raster codec layer.
#pragma once

// The raster image class derives from this holder, so the codes read as
// RasterImage::ImageFormat and RasterImage::RIF_PNG where it is used, while the
// codec layer needs nothing above itself.
struct RasterImageFormat {
    enum ImageFormat {
        RIF_NONE = 0, // nothing is decoded; the picture has no pixels
        RIF_PNG = 1,
        RIF_JPEG = 2,
        RIF_TIFF = 3,
        RIF_BMP = 4, // 32-bit pixels are read as plain colour
        RIF_BMP_ALPHA = 5 // 32-bit pixels keep their fourth byte as alpha
    };
};
