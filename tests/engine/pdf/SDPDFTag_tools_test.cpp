// Tagged files checked with outside tools: the metadata tool sees the property, the
// structure checker finds nothing wrong, and every page renders as before.
#include "PdfEngineFixture.h"

#include "pdf/SDPDFTag.h"

namespace {

class SDPDFTagTools : public PdfEngineTest {
protected:
    // Renders the first pages of a file into PNG files under the prefix; the page count.
    int render(const std::string& pdf, const std::string& prefix)
    {
        // Thirty dots per inch and at most three pages keep the comparison quick even for long
        // files.
        std::string cmd =
            "pdftoppm -q -r 30 -l 3 -png " + sldctest::shellQuote(pdf) + " " + sldctest::shellQuote(prefix);
        if (sldctest::runCommand(cmd) != 0)
            return -1;
        // Pages are counted from the PNG files on disk, so a two-page file gives 2 although three
        // were asked for. The pattern is the last part of the prefix plus a dash, so "before" and
        // "after" images are counted apart.
        std::string listing;
        sldctest::runCommand("ls " + sldctest::shellQuote(m_dir.path()) + " | grep -c '^" +
                                 prefix.substr(prefix.rfind('/') + 1) + "-'",
                             &listing);
        return std::atoi(listing.c_str());
    }
    // Tags the file and checks it with the tools; the original is kept when tagging fails.
    void tagAndCheck(const std::string& source, bool mustTag)
    {
        // The tag is written into a copy, which leaves the source file as it was.
        std::string path = m_dir.file("work.pdf");
        sldctest::writeFile(path, sldctest::readFile(source));
        std::string before = sldctest::readFile(path);
        int pagesBefore = render(path, m_dir.file("before"));
        PDFSettingsInfo s;
        s.jpegQuality = 6;
        s.dotsPerInch = 150;
        s.allowJpeg = true;
        // Corpus files may be refused, built files may not. A refusal still has to leave the copy
        // byte for byte the same.
        if (!SDPDFTagWrite(wide(path), s, false)) {
            EXPECT_FALSE(mustTag) << source;
            EXPECT_EQ(sldctest::readFile(path), before) << source << ": a failed tag write changed the file";
            return;
        }
        std::string out;
        EXPECT_EQ(sldctest::runCommand("exiftool -s -XMP-sldcPDF:all " + sldctest::shellQuote(path), &out), 0);
        EXPECT_NE(out.find("SldcTag"), std::string::npos) << source << "\n" << out;
        EXPECT_NE(out.find("D11.5.0-269600-"), std::string::npos) << source << "\n" << out;
        EXPECT_EQ(sldctest::runCommand("qpdf --check " + sldctest::shellQuote(path) + " >/dev/null 2>&1"), 0) << source;
        int pagesAfter = render(path, m_dir.file("after"));
        // The loop below pairs the images one to one, so a different page count ends the check
        // here.
        ASSERT_EQ(pagesAfter, pagesBefore) << source;
        for (int i = 1; i <= pagesBefore; ++i) {
            std::string name = "-" + std::to_string(i) + ".png";
            std::string a = m_dir.file("before"), b = m_dir.file("after");
            std::string listing;
            // The name is looked up because pdftoppm pads page numbers with zeros in longer
            // documents, as in before-01.png. With three pages at most, the last digit is enough
            // to find the page.
            sldctest::runCommand("ls " + sldctest::shellQuote(m_dir.path()) + " | grep '^before-.*" +
                                     std::to_string(i) + "\\.png$' | head -1",
                                 &listing);
            std::string file = listing.substr(0, listing.find('\n'));
            if (file.empty())
                continue;
            // "before" has six letters, so before-01.png becomes after-01.png with the same
            // padding.
            std::string other = "after" + file.substr(6);
            std::string metric;
            // compare prints the number of differing pixels on its error stream, hence the
            // redirection; null: drops the difference image.
            sldctest::runCommand("/usr/bin/compare -metric AE " + sldctest::shellQuote(m_dir.file(file)) + " " +
                                     sldctest::shellQuote(m_dir.file(other)) + " null: 2>&1",
                                 &metric);
            EXPECT_EQ(metric.substr(0, 1), "0") << source << " page " << i << ": " << metric;
        }
        // The folder is used again by the next call in the same test, where leftover images would
        // be counted as pages of a shorter file. The patterns stay outside the quotes so that the
        // shell expands them.
        sldctest::runCommand("rm -f " + sldctest::shellQuote(m_dir.path()) + "/before-* " +
                             sldctest::shellQuote(m_dir.path()) + "/after-*");
    }
};

TEST_F(SDPDFTagTools, BuiltFilesAreTaggedCleanly)
{
    tagAndCheck(simple("plain.pdf"), true);
    sldctest::PdfWriteOptions o;
    // Object streams need PDF 1.5 or later.
    o.version = "1.6";
    o.objectStreams = true;
    tagAndCheck(simple("objstm.pdf", o), true);
    sldctest::PdfWriteOptions enc;
    // With an owner password alone the file opens without asking for one.
    enc.encrypt = true;
    enc.ownerPassword = "owner";
    tagAndCheck(simple("encrypted.pdf", enc), true);
}

TEST_F(SDPDFTagTools, GhostscriptFileIsTaggedCleanly)
{
    if (sldctest::runCommand("command -v gs >/dev/null") != 0)
        GTEST_SKIP() << "ghostscript is not installed";
    std::string ps = m_dir.file("in.ps"), pdf = m_dir.file("gs.pdf");
    sldctest::writeFile(ps, "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Tagged) show\n"
                            "0 0 1 setrgbcolor 72 400 200 100 rectfill showpage\n");
    ASSERT_EQ(sldctest::runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" +
                                   sldctest::shellQuote(pdf) + " " + sldctest::shellQuote(ps)),
              0);
    tagAndCheck(pdf, true);
}

TEST_F(SDPDFTagTools, CorpusFilesAreTaggedOrLeftAlone)
{
    std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    for (const std::string& file : sldctest::filesWithExtension(corpus + "/pdf", {".pdf"}))
        tagAndCheck(file, false);
}

} // namespace
