// Picks the tag store that fits an Office file.
#pragma once

#include <memory>

#include "entry/FileTag.h"
#include "sldcengine/sdstring.h"

class FileTagFactory {
public:
    // A new tag for the file; creating it touches nothing. Compound files get their own
    // store, every other file the package store.
    static std::shared_ptr<IFileTag> getFileTag(const sdstring& path);
};
