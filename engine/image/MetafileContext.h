// One saved device context of a metafile being replayed: window, viewport, map mode.
#pragma once

#include <cstdint>

#include "image/SDRectangle.h"

class MetafileContext {
public:
    MetafileContext();
    virtual ~MetafileContext() { }
    MetafileContext(const MetafileContext&) = default;
    MetafileContext& operator=(const MetafileContext&) = default;

    // Origins move the whole rectangle; extents move its far corner.
    void setWindowOrg(long x, long y);
    void setWindowExt(long cx, long cy);
    void setViewportOrg(long x, long y);
    void setViewportExt(long cx, long cy);
    void scaleWindowExt(long xNum, long xDenom, long yNum, long yDenom);
    void scaleViewportExt(long xNum, long xDenom, long yNum, long yDenom);
    void setMapmode(int32_t mode) { m_mapmode = mode; }

    // left/top hold the origin, right/bottom origin plus extent.
    const SDRectangle<long>& window() const { return m_window; }
    const SDRectangle<long>& viewport() const { return m_viewport; }
    int32_t mapmode() const { return m_mapmode; }
    bool hasWindowExt() const { return m_hasWindowExt; }

private:
    SDRectangle<long> m_window;
    SDRectangle<long> m_viewport;
    int32_t m_mapmode;
    bool m_hasWindowExt;
};
