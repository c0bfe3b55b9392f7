/*
 * Picks archive names for pictures whose format changes, so that a new name meets neither a
 * package entry nor a name handed out before. Collect must run first, since it fills the
 * lower-cased name sets and the counter. NewPath then tests candidates with IsTaken, draws numbers
 * from Next and records its choice in the set that Give also feeds.
 */
#include "ooxml/MediaNames.h"

#include "base/Exception.h"
#include "base/StringUtils.h"
#include "ooxml/OOXMLUtils.h"

namespace {

// Part names that differ only in ASCII case name the same part.
sdstring folded(const sdstring& text)
{
    return sdutils::sdstringutils::asciiLower(text);
}

} // namespace

void MediaNames::ListMedia(ZipCompression* archive, std::vector<sdstring>& names)
{
    OOXMLUtils::GetEntryNamesContaining(archive, L"/media/", names);
}

void MediaNames::Collect(ZipCompression* archive)
{
    if (m_media.empty())
        ListMedia(archive, m_media);
    // A repeated Collect sets the counter back to this listing's highest number; NewPath still
    // steps over names already given, because their set is kept.
    m_pictureNumber = static_cast<uint32_t>(OOXMLUtils::getMaxImageNumber(m_media));

    std::vector<sdstring> all;
    archive->Open();
    archive->GetFileNamesInZip(all);
    for (const sdstring& name : all) {
        m_entryNamesFolded.insert(folded(name));
        m_fileNamesFolded.insert(folded(OOXMLUtils::GetFilename(name)));
    }
}

sdstring MediaNames::Next()
{
    ++m_pictureNumber;
    return L"image" + std::to_wstring(m_pictureNumber);
}

bool MediaNames::IsTaken(const sdstring& fileName) const
{
    sdstring name = folded(fileName);
    // A substring test, stricter than equality: "image1.png" is taken if "ppt/media/myimage1.png"
    // exists.
    for (const sdstring& media : m_media)
        if (folded(media).find(name) != sdstring::npos)
            return true;
    if (m_fileNamesFolded.count(name))
        return true;
    for (const sdstring& given : m_givenFolded)
        if (folded(OOXMLUtils::GetFilename(given)) == name)
            return true;
    return false;
}

sdstring MediaNames::NewPath(const sdstring& mediaPath, const sdstring& extension)
{
    // The media path alone is the key, so a second call gets the first answer even for another
    // extension.
    auto known = m_newPaths.find(mediaPath);
    if (known != m_newPaths.end())
        return known->second;
    // With the counter at 7, "ppt/media/image3.emf" and ".png" first try "ppt/media/image3.png",
    // then "ppt/media/image8.png".
    sdstring candidate = OOXMLUtils::ReplaceExtension(mediaPath, extension);
    // Each round takes a number above every one tried before, so names run out first.
    size_t rounds = m_entryNamesFolded.size() + m_givenFolded.size() + m_media.size() + 2;
    while (IsTaken(OOXMLUtils::GetFilename(candidate)) || m_entryNamesFolded.count(folded(candidate)) ||
           m_givenFolded.count(folded(candidate))) {
        if (rounds-- == 0)
            throw Exception(new StringErrorDetail(L"No free picture name for " + mediaPath));
        candidate = OOXMLUtils::ReplaceFilename(mediaPath, Next() + extension);
    }
    m_givenFolded.insert(folded(candidate));
    m_newPaths[mediaPath] = candidate;
    return candidate;
}

void MediaNames::Give(const sdstring& path)
{
    m_givenFolded.insert(folded(path));
}
