// Helpers for the package-layer tests: part files from text.
#pragma once

#include <string>

#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/sdstring.h"

namespace sldctest {

inline sdstring wide(const std::string& text)
{
    return toUTF32(text);
}

// Writes the text into the scratch folder and gives its wide path.
inline sdstring writePart(const ScratchDir& dir, const std::string& name, const std::string& text)
{
    writeFile(dir.file(name), text);
    return wide(dir.file(name));
}

} // namespace sldctest

#include <initializer_list>
#include <memory>
#include <vector>

#include "ZipBuilder.h"
#include "base/ChilkatZip.h"

namespace sldctest {

const char kRelsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kRelType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// One relationship element of a fixture.
inline std::string rel(const std::string& id, const std::string& type, const std::string& target,
                       const std::string& mode = "")
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"" +
           (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
}

inline std::string relsPart(const std::string& elements)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships xmlns=\"") +
           kRelsNs + "\">" + elements + "</Relationships>";
}

// Entries of the names, each holding "x".
inline std::vector<ZipFixtureEntry> entriesNamed(const std::vector<std::string>& names)
{
    std::vector<ZipFixtureEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name, "x"});
    return entries;
}

// A small package in a scratch folder, opened through the archive the engine uses.
class PackageFixture {
public:
    PackageFixture(std::initializer_list<ZipFixtureEntry> entries)
        : PackageFixture(std::vector<ZipFixtureEntry>(entries))
    {
    }
    explicit PackageFixture(const std::vector<ZipFixtureEntry>& entries)
    {
        buildZip(path(), entries);
        m_archive.reset(new ChilkatZip(wide(path())));
    }
    std::string path() const { return m_dir.file("package.zip"); }
    ChilkatZip* archive() { return m_archive.get(); }
    // Writes the staged changes into the file and gives the entry's bytes there.
    std::string writtenEntry(const std::string& name)
    {
        m_archive->Open();
        m_archive->ZipAndClose(false);
        return readZipEntry(path(), name);
    }

private:
    ScratchDir m_dir;
    std::unique_ptr<ChilkatZip> m_archive;
};

} // namespace sldctest
