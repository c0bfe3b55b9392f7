// An open libtiff file that reports nothing on the console and closes itself.
#pragma once

#include <cstdarg>
#include <string>

typedef struct tiff TIFF;

class TiffHandle {
public:
    TiffHandle() = default;
    ~TiffHandle() { close(); }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    // Opens with libtiff's mode letters; its error and warning texts are dropped for
    // this file only, so other users of the library keep their own handlers.
    bool open(const std::string& path, const char* mode);
    void close();
    TIFF* get() const { return m_tiff; }
    explicit operator bool() const { return m_tiff != nullptr; }
    // The library's JPEG decoder said, while this file was open, that a strip's data ended
    // early or went wrong: it only warns, and goes on with rows it made up.
    bool lostData() const { return m_lostData; }

private:
    static int warning(TIFF*, void* handle, const char* module, const char* format, va_list arguments);

    TIFF* m_tiff = nullptr;
    bool m_lostData = false;
};
