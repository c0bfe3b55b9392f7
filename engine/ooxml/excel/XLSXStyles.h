// The styles part of a workbook, asked for the point size of the normal style's font.
#pragma once

#include "ooxml/XMLPart.h"

class XLSXStyles : public XMLPart {
public:
    // Each answers -1 when a step finds nothing.
    double GetNormalFontPointSize() const;
    int GetNormalStyleXfId() const;
    int GetCellStyleXfFontId(int cellStyleXf) const;
    double GetFontPointSize(int fontId) const;
};
