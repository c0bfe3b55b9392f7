// Format codes of pictures inside packages, as sniffed from their first bytes.
#pragma once

enum OPTImageFormat {
    optfmt_NONE = 0,
    optfmt_UNKNOWN = 1,
    optfmt_PNG = 2,
    optfmt_JPG = 3,
    optfmt_TIF = 4,
    optfmt_BMP = 5,
    optfmt_BMPA = 6,
    optfmt_WMF = 7,
    optfmt_EMF = 8,
};
