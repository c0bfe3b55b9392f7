/*
 * Does its whole check while constructing: either the object comes into being, or a line is traced
 * and NewVersionException leaves the constructor.
 */
#include "ooxml/NewVersion.h"

#include <cstdio>

#include "base/Exception.h"
#include "sldcengine/Trace.h"
#include "ooxml/AppData.h"

NewVersion::NewVersion(const sdstring& packagePath)
{
    AppData appData(packagePath);
    if (appData.appXmlExists() && appData.isNewVersion(kPackageCriterion)) {
        sldcengine::Trace::line("Application: Error: File type is new version.");
        throw NewVersionException(new StringErrorDetail(L"not yet supported"));
    }
}

NewVersion::~NewVersion() = default;
