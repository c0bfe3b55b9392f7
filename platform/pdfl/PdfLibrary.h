// Start and stop of the PDF library layer. Starting registers the decoders the layer adds
// to the library (CCITT fax, JPEG 2000, JBIG2) and the XMP toolkit; both stay for the
// process, so starts and stops may come in any number.
#pragma once

namespace pdfl {

class Library {
public:
    // 0 on success.
    static int start();
    static void stop();
    // True while at least one start has not been stopped.
    static bool started();
    // Threads one JPEG 2000 decode may use, the decoder's own and inside that decode only;
    // 1 unless set.
    static void setDecoderThreads(unsigned threads);
    static unsigned decoderThreads();
};

} // namespace pdfl
