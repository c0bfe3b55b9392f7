// The XML part of a chart: which relationship names its embedded data.
#pragma once

#include "sldcengine/sdstring.h"
#include "ooxml/XMLPart.h"

class Chart : public XMLPart {
public:
    // Empty unless the chart has exactly one external-data element.
    sdstring getEmbeddedExceRefId();
    sdstring getChartRelsPath();
};
