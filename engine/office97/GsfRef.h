// Owns one reference to a libgsf (GObject) object.
#pragma once

#include <glib-object.h>

#include <memory>

struct GObjectUnref {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};

template <class T>
using GsfRef = std::unique_ptr<T, GObjectUnref>;

// Drops the reference held in the pointer and clears it.
template <class T>
inline void gsfUnref(T*& object)
{
    if (object)
        g_object_unref(object);
    object = nullptr;
}
