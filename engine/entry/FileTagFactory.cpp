/*
 * Chooses the tag store by trying to open the file, so its extension has no influence.
 */
#include "entry/FileTagFactory.h"

#include "entry/FileTagOLE.h"
#include "entry/FileTagOOXML.h"

std::shared_ptr<IFileTag> FileTagFactory::getFileTag(const sdstring& path)
{
    if (FileTagOLE::isStructuredStorage(path))
        return std::make_shared<FileTagOLE>(path);
    return std::make_shared<FileTagOOXML>(path);
}
