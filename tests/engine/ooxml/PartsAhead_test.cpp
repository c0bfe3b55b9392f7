#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "OOXMLTestSupport.h"
#include "TestSettings.h"
#include "ZipBuilder.h"
#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "base/RunCancellation.h"
#include "sldcengine/TextConversion.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/PackagePart.h"
#include "ooxml/PartsAhead.h"

using namespace sldctest;

namespace {

// What a reader sees of one load: the document as it would be written back, or the
// kind and text of the failure.
std::string outcome(ScratchDir& dir, const std::function<adapter::DOMDocument*()>& load)
{
    try {
        adapter::DOMDocument* document = load();
        const std::string path = dir.file("written.xml");
        DOMImpl::WriteDomToFile(document, toUTF32(path));
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return "document " + text.str();
    } catch (const Exception& e) {
        return std::string("failure ") + typeid(e).name() + " " + toUTF8(e.description());
    }
}

} // namespace

// Parts parsed ahead on workers end as parts loaded in turn: the same documents, the same
// failures at the same parts, whatever comes before or after them.
TEST(PartsAhead, EachPartEndsAsLoadingItInTurn)
{
    ScratchDir dir;
    const std::string package = dir.file("parts.zip");
    std::vector<ZipFixtureEntry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({"p/part" + std::to_string(i) + ".xml",
                           "<?xml version=\"1.0\"?><s:p xmlns:s=\"urn:s\" n=\"" + std::to_string(i) + "\"><s:c>" +
                               std::string(size_t(i) * 500, 'x') + "</s:c></s:p>"});
    entries.push_back({"p/broken.xml", "<a><b></a>"});
    entries.push_back({"p/doctype.xml", "<!DOCTYPE a><a/>"});
    entries.push_back({"p/empty.xml", ""});
    buildZip(package, entries);

    std::vector<sdstring> parts;
    for (int i = 0; i < 20; ++i) {
        parts.push_back(L"p/part" + std::to_wstring(i) + L".xml");
        if (i == 3)
            parts.push_back(L"p/broken.xml");
        if (i == 7)
            parts.push_back(L"p/absent.xml");
        if (i == 11)
            parts.push_back(L"p/empty.xml");
        if (i == 15)
            parts.push_back(L"p/doctype.xml");
    }
    parts.push_back(L"p/part2.xml");

    std::vector<std::string> inTurn;
    {
        ChilkatZip archive(toUTF32(package));
        for (const sdstring& part : parts) {
            DOMImpl loader;
            inTurn.push_back(outcome(dir, [&] { return PackagePart::parse(&archive, part, loader); }));
        }
    }
    // The broken, declared, empty and absent parts fail; the others load.
    EXPECT_EQ(4, std::count_if(inTurn.begin(), inTurn.end(),
                               [](const std::string& o) { return o.compare(0, 8, "failure ") == 0; }));
    for (unsigned workers : {0u, 1u, 3u}) {
        ChilkatZip archive(toUTF32(package));
        // Half the parts listed at the start, the others added once a few are taken.
        const size_t half = parts.size() / 2;
        PartsAhead ahead(&archive, std::vector<sdstring>(parts.begin(), parts.begin() + half), workers);
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i == 3)
                ahead.add(std::vector<sdstring>(parts.begin() + half, parts.end()));
            DOMImpl loader;
            EXPECT_EQ(inTurn[i], outcome(dir, [&] { return ahead.take(parts[i], loader); }))
                << toUTF8(parts[i]) << " with " << workers << " workers";
        }
    }
}

// A part asked for out of turn is loaded on the spot; the parts in turn go on as listed,
// and parts never taken are given up with the reader.
TEST(PartsAhead, PartsOutOfTurnOrNeverTaken)
{
    ScratchDir dir;
    const std::string package = dir.file("parts.zip");
    buildZip(package, {{"a.xml", "<a/>"}, {"b.xml", "<b/>"}, {"c.xml", "<c/>"}, {"d.xml", "<d/>"}});
    ChilkatZip archive(toUTF32(package));
    {
        PartsAhead ahead(&archive, {L"a.xml", L"b.xml", L"c.xml", L"d.xml"}, 2);
        DOMImpl loader;
        EXPECT_STREQ(ahead.take(L"c.xml", loader)->getDocumentElement()->getLocalName(), L"c");
        EXPECT_STREQ(ahead.take(L"a.xml", loader)->getDocumentElement()->getLocalName(), L"a");
        EXPECT_STREQ(ahead.take(L"b.xml", loader)->getDocumentElement()->getLocalName(), L"b");
        // c.xml and d.xml are left parsed, or parsing, as the reader ends.
    }
    SUCCEED();
}

// Workers parse for the run that made the reader: a cancelled run stops their parses too.
TEST(PartsAhead, ACancelledRunStopsTheWorkersParses)
{
    ScratchDir dir;
    const std::string package = dir.file("parts.zip");
    std::string many = "<r>";
    for (int i = 0; i < 3000; ++i)
        many += "<e/>";
    many += "</r>";
    std::vector<ZipFixtureEntry> entries;
    std::vector<sdstring> parts;
    for (int i = 0; i < 8; ++i) {
        entries.push_back({"p" + std::to_string(i) + ".xml", many});
        parts.push_back(L"p" + std::to_wstring(i) + L".xml");
    }
    buildZip(package, entries);
    ChilkatZip archive(toUTF32(package));
    RecordingProgress progress;
    progress.cancelled = true;
    RunCancellation::Scope run(&progress);
    PartsAhead ahead(&archive, parts, 3);
    for (const sdstring& part : parts) {
        DOMImpl loader;
        EXPECT_THROW(ahead.take(part, loader), CancelSignal) << toUTF8(part);
    }
}
