/*
 * Stamps an Office file with the engine version, the file's byte count and the given settings.
 * tagFile obtains a store from the factory, sets the version and size items, then the settings,
 * and calls save once at the end. The size is measured before save rewrites the file, so it does
 * not count what the new tag adds.
 */
#include "entry/FileTag.h"

#include <cstdio>

#include "base/Compatibility.h"
#include "entry/FileTagFactory.h"
#include "entry/FileTagOOXML.h"
#include "sldcengine/Settings.h"
#include "sldcengine/Trace.h"

uint64_t FileTag::fileSize(const sdstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return 0;
    uint64_t size = 0;
    if (_fseeki64(f, 0, SEEK_END) == 0) {
        int64_t end = _ftelli64(f);
        size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    std::fclose(f);
    return size;
}

void FileTag::tagVersionAndSize(const sdstring& path, bool server, IFileTag& tag)
{
    IFileTag::VersionInfo version;
    version.major = 11;
    version.minor = 5;
    version.build = 0;
    version.server = server;
    tag.versionInfo(version);
    tag.lastOptimizedSize(IFileTag::LastOptimizedSize(fileSize(path)));
}

void FileTag::tagFile(const sdstring& path, sdng::FileType fileType, const ISettings* settings, bool server)
{
    sldcengine::Trace::line("Application: Tagging");
    std::shared_ptr<IFileTag> tag = FileTagFactory::getFileTag(path);
    tagVersionAndSize(path, server, *tag);
    if (!settings)
        return;
    const bool package = fileType == sdng::FT_DOCX || fileType == sdng::FT_XLSX;
    // The cast confirms that the store really is the package one; a file passed as FT_DOCX that
    // opens as a compound file records its settings unadapted.
    if (package && dynamic_cast<FileTagOOXML*>(tag.get())) {
        NoOXMLFlatteningAdapter adapter(*settings);
        tag->settingsInfo(IFileTag::SettingsInfo(adapter));
    } else {
        tag->settingsInfo(IFileTag::SettingsInfo(*settings));
    }
    tag->save();
}
