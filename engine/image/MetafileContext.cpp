#include "image/MetafileContext.h"

#include "image/MetafileMath.h"

namespace {

// Keeps the origin; a zero denominator collapses the extent.
void scaleExtent(SDRectangle<long>& r, long xNum, long xDenom, long yNum, long yDenom)
{
    r.right = xDenom == 0 ? r.left : r.left + metafileMulDiv(xNum, r.right - r.left, xDenom);
    r.bottom = yDenom == 0 ? r.top : r.top + metafileMulDiv(yNum, r.bottom - r.top, yDenom);
}

} // namespace

MetafileContext::MetafileContext() : m_window(0, 0, 1, 1), m_viewport(0, 0, 1, 1), m_mapmode(1), m_hasWindowExt(false)
{
}

// Moving an origin keeps the extent: the two are set independently, in either order.
void MetafileContext::setWindowOrg(long x, long y)
{
    m_window.right += x - m_window.left;
    m_window.bottom += y - m_window.top;
    m_window.left = x;
    m_window.top = y;
}

void MetafileContext::setWindowExt(long cx, long cy)
{
    m_window.right = m_window.left + cx;
    m_window.bottom = m_window.top + cy;
    m_hasWindowExt = true;
}

void MetafileContext::setViewportOrg(long x, long y)
{
    m_viewport.right += x - m_viewport.left;
    m_viewport.bottom += y - m_viewport.top;
    m_viewport.left = x;
    m_viewport.top = y;
}

void MetafileContext::setViewportExt(long cx, long cy)
{
    m_viewport.right = m_viewport.left + cx;
    m_viewport.bottom = m_viewport.top + cy;
}

void MetafileContext::scaleWindowExt(long xNum, long xDenom, long yNum, long yDenom)
{
    scaleExtent(m_window, xNum, xDenom, yNum, yDenom);
}

void MetafileContext::scaleViewportExt(long xNum, long xDenom, long yNum, long yDenom)
{
    scaleExtent(m_viewport, xNum, xDenom, yNum, yDenom);
}
