// Records that carry what the part readers found to the writers: picture uses,
// embedded objects and embedded packages.
#pragma once

#include <cstdint>

#include "base/TempFile.h"
#include "sldcengine/sdstring.h"
#include "image/OPTImageFormat.h"
#include "image/SDRectangle.h"

// How a picture use is anchored in its part, and so which writer finds it again.
enum InsertedPicType : int32_t {
    eInsertedPic = 1,
    eInsertedBackgroundPic = 2,
    eInsertedVMLPic = 3,
    eInsertedEmbeddedObj = 4,
    eInsertedEmbeddedPicObj = 5,
    eInsertedCellPic = 6,
};

// The cell that holds or computes a picture of a spreadsheet.
struct XLSXCellLocation {
    sdstring sdstrSheet;
    sdstring sdstrCell;
};

// One use of one picture in one XML part.
struct OXMLPicInfo {
    sdstring m_mediaPath;
    sdstring sdstrFormatChangedOptImage;
    sdstring m_relId;
    sdstring m_partPath;
    InsertedPicType m_type = static_cast<InsertedPicType>(0);
    int32_t m_elementIndex = 0;
    int32_t m_elementCount = 0;
    // The local name of the elements that the index and count are taken among, where a
    // part's writer finds uses of one kind in more than one element family.
    sdstring m_elementName;
    OPTImageFormat m_imageFormat = optfmt_NONE;
    int32_t m_imageIndex = 0;
    int32_t m_useIndex = 0;
    XLSXCellLocation m_cellLocation;

    InsertedPicType type() const { return m_type; }
};

// One embedded object (or an object shown through a picture) and its preview use.
struct OOEmbeddedInfo {
    OXMLPicInfo m_picInfo;
    sdstring m_objectPartPath;
    sdstring m_drawingPath;
    sdstring m_legacyDrawingPath;
    sdstring m_previewTarget;
    sdstring m_dataPath;
    sdstring m_objectRelId;
    sdstring m_shapeId;
    sdstring m_cNvPrId;
    sdstring m_name;
    sdstring m_noChangeAspect;
    sdstring m_x;
    sdstring m_y;
    sdstring m_cx;
    sdstring m_cy;
    sdstring m_anchor;
    int32_t m_objectIndex = 0;
    bool m_cannotFlatten = false;
    SDRectangle<double> m_crop;
    SDRectangle<double> m_target;
    int32_t m_drawingId = 0;
    sdstring m_left;
    sdstring m_top;
    sdstring m_horizontalRelative;
    sdstring m_verticalRelative;
    sdstring m_zIndex;
    sdstring m_wrapType;
    bool m_icon = false;
    bool m_pdfObject = false;
    bool m_noLegacyDrawing = false;
};

// Where an embedded package sits, for the stacking checks of spreadsheets.
struct NestedZorderInfo {
    int32_t m_index = 0;
    sdstring m_partPath;
    SDRectangle<double> m_box;
};

// One package embedded in a part: its entry, the extracted copy that its own stream
// reads and the file that stream writes the optimised package into.
class NestedInfo {
public:
    NestedInfo();
    ~NestedInfo();
    NestedInfo(const NestedInfo&) = delete;
    NestedInfo& operator=(const NestedInfo&) = delete;

    sdstring m_path;
    sd_scoped_ptr<TempFile> m_extracted;
    sd_scoped_ptr<TempFile> m_optimized;
    NestedZorderInfo m_position;
};
