// Four-sided value used for crops, displayed extents, anchors and metafile rectangles.
#pragma once

template <class T>
class SDRectangle {
public:
    SDRectangle() : left(), top(), right(), bottom() { }
    SDRectangle(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) { }
    SDRectangle(const SDRectangle&) = default;
    SDRectangle& operator=(const SDRectangle&) = default;
    virtual ~SDRectangle() { }

    // No invariant: each user decides what the fields mean.
    T left;
    T top;
    T right;
    T bottom;
};
