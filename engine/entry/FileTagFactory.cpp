#include "entry/FileTagFactory.h"

#include "entry/FileTagOOXML.h"

std::shared_ptr<IFileTag> FileTagFactory::getFileTag(const sdstring& path)
{
    return std::make_shared<FileTagOOXML>(path);
}
