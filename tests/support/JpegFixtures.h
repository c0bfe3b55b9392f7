// JPEG pictures made in the tests by libjpeg, in the codings a real file may have.
#pragma once

#include <cstdint>
#include <string>

namespace sldctest {

// How libjpeg codes a test picture.
struct JpegCoding {
    bool grey = false;
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0; // a restart marker every this many MCU rows; 0: none
    bool flat = false; // one grey value throughout: about the least coded data a frame can have
};
// A width x height picture of smooth shapes and fine grain (or flat), coded as JPEG by libjpeg.
std::string makeJPEG(int width, int height, const JpegCoding& coding = JpegCoding());
// The same bytes with the frame header claiming another size.
std::string withFrameSize(const std::string& jpeg, uint16_t width, uint16_t height);

} // namespace sldctest
