// An affine transformation of PDF user space, in the order a b c d h v of a cm operator.
#pragma once

namespace pdfl {

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, h = 0, v = 0;

    // This transformation followed by next (row vectors: p' = p x this x next).
    Matrix then(const Matrix& next) const
    {
        Matrix r;
        r.a = a * next.a + b * next.c;
        r.b = a * next.b + b * next.d;
        r.c = c * next.a + d * next.c;
        r.d = c * next.b + d * next.d;
        r.h = h * next.a + v * next.c + next.h;
        r.v = h * next.b + v * next.d + next.v;
        return r;
    }
    bool operator==(const Matrix& o) const
    {
        return a == o.a && b == o.b && c == o.c && d == o.d && h == o.h && v == o.v;
    }
    bool operator!=(const Matrix& o) const { return !(*this == o); }
};

} // namespace pdfl
