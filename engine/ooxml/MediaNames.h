// The picture entry names of one package: which are taken, and the free name a picture
// whose format changes gets.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"

class MediaNames {
public:
    // The entry names that contain "/media/", in archive order (a case-sensitive test).
    static void ListMedia(ZipCompression* archive, std::vector<sdstring>& names);

    // Collects the media names (once) and every entry name, and sets the picture counter
    // to the highest number in use.
    void Collect(ZipCompression* archive);
    // "image" and the next picture number.
    sdstring Next();
    // A file name (with extension) that a media name contains, that an entry of any
    // folder has, or that was given already; letters compared in either case.
    bool IsTaken(const sdstring& fileName) const;
    // The new path of a media entry in the given extension: the same name unless it is
    // taken, else the next free picture number. One media entry gets one new path.
    sdstring NewPath(const sdstring& mediaPath, const sdstring& extension);
    // A path some writer chose: it is not offered again.
    void Give(const sdstring& path);

    const std::vector<sdstring>& Media() const { return m_media; }

private:
    std::vector<sdstring> m_media;
    uint32_t m_pictureNumber = 0;
    // Entry names, file names and given names, in ASCII lower case.
    std::set<sdstring> m_entryNamesFolded;
    std::set<sdstring> m_fileNamesFolded;
    std::set<sdstring> m_givenFolded;
    std::map<sdstring, sdstring> m_newPaths;
};
