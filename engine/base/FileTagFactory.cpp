/*
 * Makes a FileTagOOXML for any path, without inspecting the path.
 */
#include "base/FileTagFactory.h"

#include "base/FileTagOOXML.h"

std::shared_ptr<IFileTag> FileTagFactory::getFileTag(const sdstring& path)
{
    return std::make_shared<FileTagOOXML>(path);
}
