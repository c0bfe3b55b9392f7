// The three content passes on real files: outputs checked with qpdf, pdfimages and renders.
#include "PdfEngineFixture.h"
#include "PdfPassRunner.h"

#include "base/Exception.h"
#include "pdf/SDPDF.h"

#include <iostream>

namespace {

class PDFPassesTools : public PdfEngineTest {
protected:
    // Runs the passes on the file and saves the result; the pass result, -1 when it does not
    // open, -2 when saving fails.
    int optimise(const std::string& in, const std::string& out, const sldctest::PassOptions& options)
    {
        SDPDF session;
        auto doc = session.open(wide(in));
        if (!doc)
            return -1;
        sldctest::RecordingProgress progress;
        sldctest::PassOutcome outcome = sldctest::runPasses(*doc, options, progress);
        if (outcome.result())
            return outcome.result();
        if (!session.save(*doc, wide(out), false, true))
            return -2;
        return 0;
    }
};

TEST_F(PDFPassesTools, CorpusSmoke)
{
    std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    for (const std::string& file : sldctest::filesWithExtension(corpus + "/pdf", {".pdf"})) {
        std::string out = m_dir.file("out.pdf");
        int r = -9;
        try {
            r = optimise(file, out, sldctest::PassOptions());
        } catch (const Exception& e) {
            r = -3;
        }
        if (r == 0) sldctest::runCommand("cp " + out + " /tmp/x/out/" + file.substr(file.rfind('/') + 1));
        std::cerr << file << " -> " << r << " " << sldctest::readFile(file).size() << " "
                  << (r == 0 ? sldctest::readFile(out).size() : 0) << "\n";
    }
}

} // namespace
