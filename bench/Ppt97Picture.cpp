// Writes a PowerPoint 97-2003 presentation of one slide showing one picture at a quarter of
// the slide, the picture a JPEG or PNG file taken as it is (bench/bombs.sh puts hostile
// pictures into the binary format this way).
//   sldc-ppt97-picture OUTPUT.ppt PICTURE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "PresentationBuilder97.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.ppt PICTURE\n", argv[0]);
        return 64;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || picture.size() < 4) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 66;
    }
    const bool jpeg = static_cast<unsigned char>(picture[0]) == 0xFF && static_cast<unsigned char>(picture[1]) == 0xD8;
    const std::string uid(16, '\x42');
    sldctest::Presentation97 p;
    // JPEG and PNG picture records and their store entry types.
    p.pictures = sldctest::blip97(jpeg ? 0xF01D : 0xF01E, jpeg ? 0x46A : 0x6E0, uid, picture);
    p.objects.push_back({1, sldctest::document97({sldctest::fbse97(jpeg ? 5 : 6, uid,
                                                                   static_cast<uint32_t>(p.pictures.size()), 1, 0)})});
    p.objects.push_back(
        {2, sldctest::slide97(sldctest::drawing97(sldctest::pictureShape97(1025, {{0x0104, 1}}, 0, 0, 1440, 1080)))});
    if (!sldctest::writePresentation97(argv[1], p)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 73;
    }
    return 0;
}
