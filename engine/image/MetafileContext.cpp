/*
 * Stores window and viewport as corner pairs while the setters receive origins and extents, so
 * three helpers convert and leave the origin or extent that was not asked for unchanged. A copy of
 * the object is a full snapshot. Only setWindowExt() raises m_hasWindowExt; scaling the window
 * leaves it alone.
 */
#include "image/MetafileContext.h"

#include "image/MetafileMath.h"

namespace {

// Keeps the origin; a zero denominator collapses the extent.
void scaleExtent(SDRectangle<long>& r, long xNum, long xDenom, long yNum, long yDenom)
{
    // From left 10, a width of 100 scaled by 3/2 gives right 160.
    r.right = xDenom == 0 ? r.left : r.left + metafileMulDiv(xNum, r.right - r.left, xDenom);
    r.bottom = yDenom == 0 ? r.top : r.top + metafileMulDiv(yNum, r.bottom - r.top, yDenom);
}

// Moving an origin keeps the extent: the two are set independently, in either order.
void moveOrigin(SDRectangle<long>& r, long x, long y)
{
    // The far corner moves first, while r.left and r.top still hold the old origin.
    r.right += x - r.left;
    r.bottom += y - r.top;
    r.left = x;
    r.top = y;
}

void setExtent(SDRectangle<long>& r, long cx, long cy)
{
    r.right = r.left + cx;
    r.bottom = r.top + cy;
}

} // namespace

MetafileContext::MetafileContext() : m_window(0, 0, 1, 1), m_viewport(0, 0, 1, 1), m_mapmode(1), m_hasWindowExt(false)
{
}

void MetafileContext::setWindowOrg(long x, long y)
{
    moveOrigin(m_window, x, y);
}

void MetafileContext::setWindowExt(long cx, long cy)
{
    setExtent(m_window, cx, cy);
    m_hasWindowExt = true;
}

void MetafileContext::setViewportOrg(long x, long y)
{
    moveOrigin(m_viewport, x, y);
}

void MetafileContext::setViewportExt(long cx, long cy)
{
    setExtent(m_viewport, cx, cy);
}

void MetafileContext::scaleWindowExt(long xNum, long xDenom, long yNum, long yDenom)
{
    scaleExtent(m_window, xNum, xDenom, yNum, yDenom);
}

void MetafileContext::scaleViewportExt(long xNum, long xDenom, long yNum, long yDenom)
{
    scaleExtent(m_viewport, xNum, xDenom, yNum, yDenom);
}
