// Pixel layouts of decoded pictures: the PNG colour-type numbers plus CMYK.
#pragma once

struct ColourType {
    enum e {
        CT_NONE = -1, // no layout chosen (yet)
        CT_GREY = 0, // 1 byte per pixel
        CT_RGB = 2, // 3 bytes per pixel, R G B
        CT_PALETTE = 3, // no pixel buffer: 1 index byte per pixel plus the palette
        CT_GREYA = 4, // 4 bytes per pixel: grey, grey, grey, alpha
        CT_RGBA = 6, // 4 bytes per pixel, R G B A
        CT_CMYK = 8 // 4 bytes per pixel, C M Y K as libjpeg delivers them
    };
};
