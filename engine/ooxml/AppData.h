// Reads docProps/app.xml of a package: was it written by an Office version at or above a criterion?
#pragma once

#include <cstdint>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

class AppData {
public:
    explicit AppData(const sdstring& packagePath);
    ~AppData();
    AppData(const AppData&) = delete;
    AppData& operator=(const AppData&) = delete;

    bool appXmlExists();
    void load();
    // True when the producer begins with "Microsoft " and its version, read as a
    // number, reaches the criterion.
    bool isNewVersion(int64_t criterion);

private:
    DOMImpl m_loader;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    sd_scoped_ptr<ZipCompression> m_pZip;
    sdstring m_partPath;
};
