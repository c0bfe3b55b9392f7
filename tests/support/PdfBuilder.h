// Builds small PDF files for the tests: objects and streams written in PDF syntax (they may
// refer to earlier ones as "N 0 R"), pages with their resources and content, encryption.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sldctest {

struct PdfWriteOptions {
    std::string version; // empty: the builder's default 1.4
    int extensionLevel = 0;
    bool encrypt = false;
    std::string userPassword;
    std::string ownerPassword;
    bool allowExtract = true;
    bool allowModify = true;
    bool objectStreams = false;
};

class PdfBuilder {
public:
    PdfBuilder();
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder&) = delete;
    PdfBuilder& operator=(const PdfBuilder&) = delete;

    // An indirect object; answers its reference "N 0 R".
    std::string object(const std::string& text);
    // An indirect stream with the dictionary and the (unencoded) bytes; with flate the bytes
    // are stored Flate-compressed.
    std::string stream(const std::string& dictionary, const std::string& bytes, bool flate = false);
    // An image XObject of the samples.
    std::string image(int width, int height, int bits, const std::string& colourSpace, const std::string& samples,
                      const std::string& extra = std::string(), bool flate = true);
    // A form XObject; resources in PDF syntax (may be empty).
    std::string form(const std::string& content, const std::string& resources = std::string(),
                     const std::string& extra = std::string());
    // Replaces the data of a stream made earlier (for forms that draw themselves).
    void replaceStream(const std::string& reference, const std::string& dictionary, const std::string& bytes);
    // A page of w x h points.
    void page(const std::string& resources, const std::string& content, double width = 200, double height = 200,
              const std::string& extra = std::string());
    void catalogEntry(const std::string& key, const std::string& value);
    void infoEntry(const std::string& key, const std::string& value);
    void write(const std::string& path, const PdfWriteOptions& options = PdfWriteOptions());

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The bytes as FlateDecode data.
std::string deflated(const std::string& bytes);

// The samples of a width x height image whose every sample is (x * 7 + y * 13 + c * 5) mod 2^bits,
// packed at bits per component with rows padded to whole bytes.
std::string patternSamples(int width, int height, int components, int bits);

} // namespace sldctest
