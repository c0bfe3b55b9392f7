/*
 * Compares the storage classes with an independent reader over the .ppt files of a corpus folder.
 * Each file is read into an Element tree by both routes, and the two trees are compared as text
 * through describe. The file is then rebuilt twice, once by moving each top-level element and once
 * with CopyTo, and each result is read back by the library. Finally the same path is opened as an
 * OLEStorage and handed to OldVersion. Without a corpus the test is skipped.
 */
#include <gtest/gtest.h>

#include "CompoundFileFixture.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/IStorage.h"
#include "office97/OLEStorage.h"
#include "office97/OldVersion.h"

using namespace sldctest;

namespace {

std::vector<std::string> corpusPresentations()
{
    std::string folder = corpusDir();
    if (folder.empty())
        return {};
    return filesWithExtension(folder + "/ppt", {".ppt"});
}

// Reads the storage through the storage classes into the same shape libgsf gives.
Element readThroughStorage(IStorage& storage, const std::string& name)
{
    Element element = Element::folder(name, {});
    for (const auto& child : enumerate(storage)) {
        std::string childName = toUTF8(child.first);
        if (child.second == StorageElementStorage) {
            IStorage* raw = nullptr;
            EXPECT_EQ(storage.OpenStorage(child.first.c_str(), nullptr, 16, nullptr, 0, &raw), 0u);
            // EXPECT_EQ records a failure but does not stop the function, so a failed open has to
            // be skipped here before raw is wrapped and dereferenced.
            if (!raw)
                continue;
            StoragePtr sub(raw);
            element.children.push_back(readThroughStorage(*sub, childName));
        } else {
            element.children.push_back(Element::stream(childName, readStream(storage, child.first)));
        }
    }
    return element;
}

std::string withoutClassIds(const std::string& description)
{
    std::string out;
    size_t start = 0;
    while (start < description.size()) {
        size_t end = description.find('\n', start);
        std::string line = description.substr(start, end - start);
        // Cuts the line from " class" to its end, so "x class y" becomes "x". Each line gets a
        // newline back, even a last one that had none.
        size_t cls = line.find(" class");
        out += (cls == std::string::npos ? line : line.substr(0, cls)) + "\n";
        start = end == std::string::npos ? description.size() : end + 1;
    }
    return out;
}

} // namespace

TEST(StorageCorpus, PresentationsReadAndRewriteWhole)
{
    std::vector<std::string> files = corpusPresentations();
    if (files.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set or has no ppt folder";
    ScratchDir dir;
    int opened = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        bool libraryReads = true;
        Element original;
        try {
            original = readCompoundFile(path);
        } catch (std::exception&) {
            libraryReads = false;
        }
        StoragePtr in = openStorage(path);
        // Both readers must agree on whether the file opens. A file that neither can read is
        // passed over and does not count as opened.
        ASSERT_EQ(static_cast<bool>(in), libraryReads);
        if (!in)
            continue;
        ++opened;
        // Everything read through the storage classes is what the library holds (class ids
        // are not visible through them).
        EXPECT_EQ(describe(readThroughStorage(*in, "")), withoutClassIds(describe(original)));

        // Rewritten element by element, and with CopyTo: the same tree, class ids included.
        std::string copy = dir.file("moved.ppt");
        StoragePtr moved = createStorage(copy);
        ASSERT_TRUE(moved);
        for (const auto& child : enumerate(*in))
            EXPECT_EQ(in->MoveElementTo(child.first.c_str(), moved.get(), child.first.c_str(), 1), 0u);
        ASSERT_EQ(moved->Release(), 0u);
        EXPECT_EQ(describe(readCompoundFile(copy)), describe(original));

        // The second copy goes to the same path as the first, so the moved tree has to be compared
        // before this point.
        StoragePtr copied = createStorage(copy);
        ASSERT_TRUE(copied);
        ASSERT_EQ(in->CopyTo(0, nullptr, nullptr, copied.get()), 0u);
        in.reset();
        ASSERT_EQ(copied->Release(), 0u);
        EXPECT_EQ(describe(readCompoundFile(copy)), describe(original));

        // The detection's view of the file.
        OLEStorage storage;
        storage.open(sdstring(toUTF32(path)));
        try {
            // Only the constructor is run. OldVersionException is an accepted outcome, while
            // another exception type would fail the test.
            OldVersion check(storage);
        } catch (OldVersionException&) {
        }
    }
    // A corpus with files of which none opens must not pass as a success.
    EXPECT_GT(opened, 0);
}
