// Renders office files through the office suite and compares their pages: conversions in
// one run, page counts, and the lowest page likeness at 96 pixels per inch.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "PictureFixtures.h"
#include "TestSupport.h"
#include "ZipBuilder.h"

namespace sldctest {

// The lowest likeness of the pages of two renders (prefixes of pdftoppm's page files).
inline const char* ssimScript()
{
    return "import sys, glob\n"
           "from skimage.io import imread\n"
           "from skimage.color import rgb2gray\n"
           "from skimage.metrics import structural_similarity\n"
           "a = sorted(glob.glob(sys.argv[1] + '-*.png')); b = sorted(glob.glob(sys.argv[2] + '-*.png'))\n"
           "low = 1.0 if a and len(a) == len(b) else -1.0\n"
           "for x, y in zip(a, b) if low > 0 else []:\n"
           "    p = imread(x); q = imread(y)\n"
           "    s = structural_similarity(rgb2gray(p[..., :3]), rgb2gray(q[..., :3]), data_range=1.0) if p.shape == "
           "q.shape else 0.0\n"
           "    low = min(low, s)\n"
           "print(low)\n";
}

inline bool haveTools()
{
    for (const char* tool : {"/usr/bin/soffice", "/usr/bin/pdftoppm", "/usr/bin/pdfinfo", "/usr/bin/unzip"})
        if (!fileExists(tool))
            return false;
    return runCommand("/usr/bin/python3 -c 'import skimage.metrics' 2>/dev/null") == 0;
}

// Converts the files in one office-suite run; answers whether it succeeded.
inline bool convert(const ScratchDir& dir, const std::vector<std::string>& files, const std::string& format,
                    const std::string& outDir)
{
    std::string command = "cd " + shellQuote(dir.path()) + " && HOME=" + shellQuote(dir.path()) +
                          " /usr/bin/soffice -env:UserInstallation=file://" + dir.path() +
                          "/profile --headless --norestore --convert-to " + format + " --outdir " + shellQuote(outDir);
    for (const std::string& file : files)
        command += " " + shellQuote(file);
    return runCommand(command + " >/dev/null 2>&1") == 0;
}

inline int pages(const std::string& pdf)
{
    std::string out;
    if (runCommand("/usr/bin/pdfinfo " + shellQuote(pdf) + " 2>/dev/null", &out) != 0)
        return -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 6, "Pages:") == 0)
            return std::atoi(line.c_str() + 6);
    return -1;
}

inline bool zipTests(const std::string& path)
{
    return runCommand("/usr/bin/unzip -tqq " + shellQuote(path) + " >/dev/null 2>&1") == 0;
}

// The lowest similarity of the pages of two PDF files rendered at 96 pixels per inch.
inline double lowestPageSimilarity(const ScratchDir& dir, const std::string& a, const std::string& b)
{
    writeFile(dir.file("ssim.py"), ssimScript());
    static int renders = 0;
    std::string pa = dir.file("render" + std::to_string(++renders)),
                pb = dir.file("render" + std::to_string(++renders));
    if (runCommand("/usr/bin/pdftoppm -r 96 -png " + shellQuote(a) + " " + shellQuote(pa)) != 0 ||
        runCommand("/usr/bin/pdftoppm -r 96 -png " + shellQuote(b) + " " + shellQuote(pb)) != 0)
        return -1;
    std::string out;
    if (runCommand("/usr/bin/python3 " + shellQuote(dir.file("ssim.py")) + " " + shellQuote(pa) + " " + shellQuote(pb),
                   &out) != 0)
        return -1;
    return std::atof(out.c_str());
}

// A copy of the package with one entry's text changed.
inline void rewriteEntry(const std::string& from, const std::string& to, const std::string& name,
                         const std::function<std::string(std::string)>& change)
{
    std::vector<ZipFixtureEntry> entries;
    for (const std::string& entry : entryNames(from)) {
        std::string bytes = readZipEntry(from, entry);
        entries.push_back({entry, entry == name ? change(bytes) : bytes});
    }
    buildZip(to, entries);
}

} // namespace sldctest
