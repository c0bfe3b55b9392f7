/*
 * Drives compound-file storages and streams through real files in scratch folders. Files built by
 * the fixture are read through IStorage and IStream, and files written through them are parsed
 * back with readCompoundFile and compared as Element trees. Writing follows a fixed order: create
 * the storage, create a stream, write, close the stream, then release the storage, which finishes
 * the file. Calls report through status numbers, 0 for success and mostly 1 for failure, so many
 * tests also check output pointers and counts. The last tests lower the process's file size limit
 * to make writes fail at different stages.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include "CompoundFileFixture.h"
#include "TestSupport.h"
#include "office97/IStorage.h"
#include "office97/PropertySet.h"

using namespace sldctest;

namespace {

// Holds streams on both sides of the 4096-byte small-block threshold (3 and 300 bytes, then 9000
// and 70000), nested storages and an empty one. The root, ObjectPool and _1 carry different class
// ids, so a copy that mixes them up shows. Tests depend on there being three root children and on
// ObjectPool being at index 2.
Element sampleTree()
{
    return Element::folder(
        "",
        {Element::stream("PowerPoint Document", patternBytes(9000, 1)),
         Element::stream("\x05SummaryInformation", patternBytes(300, 2)),
         Element::folder(
             "ObjectPool",
             {Element::folder("_1", {Element::stream("\x01Ole", "abc"), Element::stream("Big", patternBytes(70000, 3))},
                              classIdBytes(0x40)),
              Element::folder("Empty", {})},
             classIdBytes(0x20))},
        classIdBytes(0x10));
}

// Turns each byte into one wide character without decoding, which is right for ASCII only. Names
// with multi-byte characters have to be compared in some other way, as the read-back test below
// does.
std::wstring wide(const std::string& utf8)
{
    return std::wstring(utf8.begin(), utf8.end());
}

} // namespace

TEST(StgOpenStorage, RefusesWhatIsNoCompoundFile)
{
    // The four paths are a text file, an empty file, a path that does not exist and a folder. All
    // must end the same way in both overloads: status 1, a null storage and a single warning.
    ScratchDir dir;
    writeFile(dir.file("text.txt"), "just some text, long enough to be mapped\n");
    writeFile(dir.file("empty.doc"), "");
    ::mkdir(dir.file("folder").c_str(), 0755);
    const std::string cases[] = {dir.file("text.txt"), dir.file("empty.doc"), dir.file("missing.ppt"),
                                 dir.file("folder")};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        for (bool wideOverload : {false, true}) {
            WarningCounter warnings;
            // A non-null start value makes the null check below meaningful: it passes only if the
            // failing call clears the pointer itself.
            IStorage* storage = reinterpret_cast<IStorage*>(0x1);
            uint32_t status = wideOverload ? StgOpenStorage(wide(path).c_str(), nullptr, 18, nullptr, 0, &storage)
                                           : StgOpenStorage(path, nullptr, 32, nullptr, 0, &storage);
            EXPECT_EQ(status, 1u);
            EXPECT_EQ(storage, nullptr);
            EXPECT_EQ(warnings.count(), 1);
            // rfind with start position 0 can match only at the beginning, so this demands that
            // the warning starts with the quoted path.
            EXPECT_EQ(warnings.last().rfind("'" + path + "' ", 0), 0u) << warnings.last();
        }
    }
}

TEST(StgCreateDocfile, WrittenStreamsReadBackWithTheirNamesAndBytes)
{
    // Sizes around the small-block threshold and well past it.
    struct Case {
        std::wstring name;
        size_t size;
    } cases[] = {{L"Empty", 0},
                 {L"Ten", 10},
                 {L"\x05SummaryInformation", 4095},
                 {L"Gr\u00f6\u00dfe", 4096},
                 {L"Pictures", 70000},
                 {L"PowerPoint Document", 300000}};
    ScratchDir dir;
    std::string path = dir.file("out.ppt");
    StoragePtr out = createStorage(path);
    ASSERT_TRUE(out);
    // Each stream gets its own seed, so swapped contents would be noticed. The reading loop starts
    // again at 0 and walks the cases in the same order to rebuild the same bytes.
    unsigned seed = 0;
    for (const Case& c : cases)
        ASSERT_TRUE(writeStream(*out, c.name, patternBytes(c.size, ++seed)));
    // The file is complete only after this call, so it must come before either way of reading it.
    // The result 0 also says that finishing succeeded.
    ASSERT_EQ(out->Release(), 0u);
    out.reset();

    StoragePtr in = openStorage(path);
    ASSERT_TRUE(in);
    // The file is checked twice, through IStorage and through the fixture's parser. An error that
    // writing and reading in the engine had in common would then still be seen.
    Element tree = readCompoundFile(path);
    ASSERT_EQ(tree.children.size(), 6u) << describe(tree);
    seed = 0;
    for (const Case& c : cases) {
        std::string expected = patternBytes(c.size, ++seed);
        EXPECT_EQ(readStream(*in, c.name), expected);
        // Without this flag a stream absent from the tree would pass unnoticed, because the
        // comparison inside the loop would never run.
        bool found = false;
        // The fixture gives names as UTF-8, so wide() cannot produce the name with umlauts and it
        // is matched by its bytes. That literal is split because the final e is a hex digit and
        // would otherwise be taken into the \x9f escape.
        for (const Element& e : tree.children)
            if (wide(e.name) == c.name || (c.name == L"Gr\u00f6\u00dfe" && e.name == "Gr\xc3\xb6\xc3\x9f"
                                                                                     "e")) {
                found = true;
                EXPECT_EQ(e.bytes, expected);
            }
        EXPECT_TRUE(found);
    }
}

TEST(StgCreateDocfile, SeveralLargeStreamsWrittenAtOnce)
{
    ScratchDir dir;
    std::string path = dir.file("out.ppt");
    StoragePtr out = createStorage(path);
    ASSERT_TRUE(out);
    // All three streams are open together and written in turns, so each must keep its own position
    // and bytes until it is closed.
    const std::wstring names[] = {L"One", L"Two", L"Three"};
    StreamPtr streams[3];
    std::string expected[3];
    for (int i = 0; i < 3; ++i) {
        IStream* raw = nullptr;
        ASSERT_EQ(out->CreateStream(names[i].c_str(), 4114, 0, 0, &raw), 0u);
        streams[i].reset(raw);
        expected[i] = patternBytes(60000, 10 + i);
    }
    // 60000 / 1500 gives 40 rounds, in each of which every stream receives one piece. A mix-up
    // between the streams would therefore show in the contents.
    for (size_t offset = 0; offset < 60000; offset += 1500)
        for (int i = 0; i < 3; ++i) {
            uint32_t written = 0;
            ASSERT_EQ(streams[i]->Write(expected[i].data() + offset, 1500, &written), 0u);
            ASSERT_EQ(written, 1500u);
        }
    // Streams are closed in the reverse of their creation order, so the result may not depend on
    // closing in the order of creation. Size and position are asked for before Close, while the
    // stream is still being written.
    for (int i = 2; i >= 0; --i) {
        tagSTATSTG stat;
        ASSERT_EQ(streams[i]->Stat(&stat, 1), 0u);
        EXPECT_EQ(stat.size, 60000u);
        EXPECT_EQ(streams[i]->Tell(), 60000);
        EXPECT_EQ(streams[i]->Close(), 0u);
    }
    ASSERT_EQ(out->Release(), 0u);

    Element tree = readCompoundFile(path);
    ASSERT_EQ(tree.children.size(), 3u) << describe(tree);
    // The tree lists the names alphabetically, which puts Three before Two. Neither the creation
    // order nor the closing order would give this sequence, so expected[2] belongs to the middle
    // child.
    EXPECT_EQ(tree.children[0].name, "One");
    EXPECT_EQ(tree.children[0].bytes, expected[0]);
    EXPECT_EQ(tree.children[1].name, "Three");
    EXPECT_EQ(tree.children[1].bytes, expected[2]);
    EXPECT_EQ(tree.children[2].name, "Two");
    EXPECT_EQ(tree.children[2].bytes, expected[1]);
}

TEST(IStream, WriteStreamLifecycle)
{
    ScratchDir dir;
    std::string path = dir.file("out.ppt");
    StoragePtr out = createStorage(path);
    ASSERT_TRUE(out);

    // Three streams end in three ways: released without Close, closed properly, and closed after
    // the storage was finished. Only the second may appear in the file.
    IStream* raw = nullptr;
    ASSERT_EQ(out->CreateStream(L"Dropped", 0, 0, 0, &raw), 0u);
    StreamPtr dropped(raw);
    ASSERT_EQ(dropped->Write("lost", 4, nullptr), 0u);
    dropped->Release(); // not closed: never reaches the file
    // Release gives up the stream but the object can still be called through its pointer, and a
    // late Close must answer failure instead of writing the bytes.
    EXPECT_EQ(dropped->Close(), 1u);

    ASSERT_EQ(out->CreateStream(L"Kept", 0, 0, 0, &raw), 0u);
    StreamPtr kept(raw);
    // The start value 99 makes sure that the zero seen afterwards was stored by the failing call.
    uint32_t count = 99;
    EXPECT_EQ(kept->Read(&count, 4, &count), 1u); // a write stream has nothing to read
    EXPECT_EQ(count, 0u);
    // Seeking back overwrites; seeking past the end leaves a gap of zeros once written.
    ASSERT_EQ(kept->Write("abcdef", 6, nullptr), 0u);
    // After "abcdef" the position returns to 2 and "XY" gives "abXYef", leaving the position at 4.
    // Seeking 2 past the end of 6 bytes leads to 8, where "Z" is written. The stream is then 9
    // bytes long, with zeros at 6 and 7.
    ASSERT_EQ(kept->Seek(2, 0, nullptr), 0u);
    ASSERT_EQ(kept->Write("XY", 2, nullptr), 0u);
    ASSERT_EQ(kept->Seek(2, 2, nullptr), 0u);
    ASSERT_EQ(kept->Write("Z", 1, nullptr), 0u);
    EXPECT_EQ(kept->Close(), 0u);
    // Close works once. From then on both Close and Write fail, and Write reports 0 bytes taken.
    EXPECT_EQ(kept->Close(), 1u);
    EXPECT_EQ(kept->Write("more", 4, &count), 1u);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(out->CreateStream(L"Late", 0, 0, 0, &raw), 0u);
    StreamPtr late(raw);
    ASSERT_EQ(late->Write("late", 4, nullptr), 0u);
    // The storage is finished while Late is still open, so the bytes of that stream are left out
    // although its Write succeeded.
    ASSERT_EQ(out->Release(), 0u);
    EXPECT_EQ(late->Close(), 1u); // the storage is finished already
    // The storage object goes first and the stream after it, so destroying a stream must not
    // depend on its storage still being there.
    out.reset();
    late.reset();

    Element tree = readCompoundFile(path);
    ASSERT_EQ(tree.children.size(), 1u) << describe(tree);
    EXPECT_EQ(tree.children[0].name, "Kept");
    // The explicit length 9 is needed because the text contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(tree.children[0].bytes, std::string("abXYef\0\0Z", 9));
}

TEST(StgCreateDocfile, ReplacesTheFileWhileItsOldContentIsStillBeingRead)
{
    // Both overloads of StgCreateDocfile have to behave alike here, so the whole scenario runs
    // once for each in a fresh folder.
    for (bool wideOverload : {false, true}) {
        SCOPED_TRACE(wideOverload ? "wide" : "utf-8");
        ScratchDir dir;
        std::string path = dir.file("doc.ppt");
        std::string oldBytes = patternBytes(200000, 7);
        writeCompoundFile(path, Element::folder("", {Element::stream("Old", oldBytes)}));
        // The reader is opened before the path is created anew and stays open throughout. Its
        // stream is read once while the new file is being written and once after it is finished.
        StoragePtr reader = openStorage(path);
        ASSERT_TRUE(reader);

        IStorage* raw = nullptr;
        uint32_t status =
            wideOverload ? StgCreateDocfile(wide(path).c_str(), 4114, 0, &raw) : StgCreateDocfile(path, 4114, 0, &raw);
        ASSERT_EQ(status, 0u);
        StoragePtr writer(raw);
        ASSERT_TRUE(writeStream(*writer, L"New", patternBytes(100000, 8)));
        // The old file is still whole under the reader.
        EXPECT_EQ(readStream(*reader, L"Old"), oldBytes);
        ASSERT_EQ(writer->Release(), 0u);
        EXPECT_EQ(readStream(*reader, L"Old"), oldBytes);

        // Opening the path now leads to the new file, which holds nothing of the old one: the
        // content is replaced, not merged.
        Element tree = readCompoundFile(path);
        ASSERT_EQ(tree.children.size(), 1u) << describe(tree);
        EXPECT_EQ(tree.children[0].name, "New");
    }
    // A plain file at the path is replaced too.
    ScratchDir dir;
    writeFile(dir.file("plain"), "not a compound file");
    StoragePtr writer = createStorage(dir.file("plain"));
    ASSERT_TRUE(writer);
    // A storage released without any stream still produces a well-formed compound file, with a
    // root and no children.
    ASSERT_EQ(writer->Release(), 0u);
    EXPECT_TRUE(readCompoundFile(dir.file("plain")).children.empty());
}

TEST(StgCreateDocfile, UncreatableFileAnswersTheSystemErrorNumber)
{
    // The folder must be open to other users, because the call below may run under a different
    // user id. That user could otherwise not reach the paths, and ENOTDIR would turn into EACCES.
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // This folder is filled first and only then loses its write permission, which makes creating
    // an entry in it fail with EACCES. It gets the permission back at the end, since deleting
    // old.ppt requires it.
    std::string locked = dir.file("locked");
    ::mkdir(locked.c_str(), 0755);
    writeFile(locked + "/old.ppt", "old bytes");
    writeFile(dir.file("file"), "a file, not a folder");
    ::chmod(locked.c_str(), 0555);

    struct Case {
        std::string path;
        uint32_t expected;
    } cases[] = {{locked + "/old.ppt", EACCES}, {locked + "/new.ppt", EACCES}, {dir.file("file") + "/x.ppt", ENOTDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Permissions do not stop the superuser, so the call runs as another user then.
        std::function<uint32_t()> create = [&]() {
            IStorage* storage = reinterpret_cast<IStorage*>(0x1);
            uint32_t status = StgCreateDocfile(wide(c.path).c_str(), 4114, 0, &storage);
            // The result has to fit into a process exit status, which carries 8 bits. The value
            // 255 marks a pointer that was not cleared and 254, below, a failed change of user;
            // neither equals an expected error number.
            return storage == nullptr ? status : 255u;
        };
        uint32_t status;
        if (::geteuid() == 0) {
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The group has to change first, because after setuid the process no longer has
                // the right to change it. _exit ends the child at once, without running the exit
                // handlers or flushing the output buffers it inherited from the test program.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(254);
                ::_exit(static_cast<int>(create()));
            }
            int wstatus = 0;
            ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
            // A child killed by a signal has no exit status to decode, so that case is ruled out
            // before WEXITSTATUS is used.
            ASSERT_TRUE(WIFEXITED(wstatus));
            status = static_cast<uint32_t>(WEXITSTATUS(wstatus));
        } else {
            status = create();
        }
        EXPECT_EQ(status, c.expected);
    }
    // The old file was neither truncated nor replaced.
    EXPECT_EQ(readFile(locked + "/old.ppt"), "old bytes");
    ::chmod(locked.c_str(), 0755);
}

TEST(IStorage, CallsInTheWrongModeFail)
{
    ScratchDir dir;
    writeCompoundFile(dir.file("in.ppt"), sampleTree());
    StoragePtr in = openStorage(dir.file("in.ppt"));
    StoragePtr out = createStorage(dir.file("out.ppt"));
    StoragePtr out2 = createStorage(dir.file("out2.ppt"));
    ASSERT_TRUE(in && out && out2);

    // The pointers are set to a non-null value again before each call, so every null check proves
    // that this very call cleared its output.
    IStream* stream = reinterpret_cast<IStream*>(0x1);
    EXPECT_EQ(out->OpenStream(L"PowerPoint Document", nullptr, 16, 0, &stream), 1u);
    EXPECT_EQ(stream, nullptr);
    stream = reinterpret_cast<IStream*>(0x1);
    EXPECT_EQ(in->CreateStream(L"New", 4114, 0, 0, &stream), 1u);
    EXPECT_EQ(stream, nullptr);
    IStorage* storage = reinterpret_cast<IStorage*>(0x1);
    EXPECT_EQ(out->OpenStorage(L"ObjectPool", nullptr, 16, nullptr, 0, &storage), 1u);
    EXPECT_EQ(storage, nullptr);
    // Moving and copying need a source opened for reading and a destination opened for writing.
    // The four calls break this in turn: the destination is readable twice and the source is
    // writable twice.
    EXPECT_EQ(in->MoveElementTo(L"ObjectPool", in.get(), L"ObjectPool", 1), 1u);
    EXPECT_EQ(out->MoveElementTo(L"ObjectPool", out2.get(), L"ObjectPool", 1), 1u);
    EXPECT_EQ(out->CopyTo(0, nullptr, nullptr, out2.get()), 1u);
    StoragePtr in2 = openStorage(dir.file("in.ppt"));
    EXPECT_EQ(in->CopyTo(0, nullptr, nullptr, in2.get()), 1u);
    // The refused copies left nothing behind: the write storage still has no elements and the read
    // storage still has its three.
    EXPECT_TRUE(enumerate(*out).empty());
    EXPECT_TRUE(enumerate(*in2).size() == 3);

    // Only the property-set storage is known.
    void* object = reinterpret_cast<void*>(0x1);
    // This is the well-known id of IUnknown. Even that one is refused, so code used to COM cannot
    // count on the usual identity query here.
    const IID unknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_EQ(in->QueryInterface(unknown, &object), 1u);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(in->QueryInterface(IID_IPropertySetStorage, &object), 0u);
    ASSERT_NE(object, nullptr);
    // The caller owns the object handed out and deletes it through its real type.
    delete static_cast<IPropertySetStorage*>(object);
    IStorage* created = reinterpret_cast<IStorage*>(0x1);
    // Even a storage opened for writing refuses to create a child storage. Nested storages reach
    // an output file by copying, as the MoveElementTo and CopyTo tests show.
    EXPECT_EQ(out->CreateStorage(L"S", 0, 0, 0, &created), 1u);
    EXPECT_EQ(created, nullptr);
    // The refused calls must not spoil the storages: both still finish with status 0 and leave a
    // readable file.
    EXPECT_EQ(out->Release(), 0u);
    EXPECT_EQ(out2->Release(), 0u);
    EXPECT_TRUE(readCompoundFile(dir.file("out2.ppt")).children.empty());

    // A mode that is neither read nor write opens nothing.
    IStorage odd(dir.file("in.ppt"), static_cast<StorageMode>(2));
    EXPECT_EQ(odd.Init(), 1u);
    // After a failed Init the object can still be asked for its elements and simply has none.
    EXPECT_TRUE(enumerate(odd).empty());
}

TEST(IEnumSTATSTG, StepsThroughThreeChildrenThenReportsTheEndForGood)
{
    ScratchDir dir;
    writeCompoundFile(dir.file("in.ppt"), sampleTree());
    StoragePtr in = openStorage(dir.file("in.ppt"));
    ASSERT_TRUE(in);
    IEnumSTATSTG* raw = nullptr;
    ASSERT_EQ(in->EnumElements(0, nullptr, 0, &raw), 0u);
    EnumPtr enumerator(raw);
    // A map is used because the order in which children arrive is not part of the expectation,
    // only their names and types: 1 for a storage, 2 for a stream.
    std::map<std::wstring, uint32_t> seen;
    tagSTATSTG stat;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(enumerator->Next(1, &stat, nullptr), 0u);
        seen[stat.name] = stat.type;
        // Each successful Next hands over an array with the name that the caller has to delete.
        // Clearing the pointer keeps a stale address out of the next call.
        delete[] stat.name;
        stat.name = nullptr;
    }
    // Repeated calls make sure that the end is a lasting state and that the enumerator does not
    // start over.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(enumerator->Next(1, &stat, nullptr), 1u);
    std::map<std::wstring, uint32_t> expected = {
        {L"PowerPoint Document", 2}, {L"\x05SummaryInformation", 2}, {L"ObjectPool", 1}};
    EXPECT_EQ(seen, expected);

    // A child storage enumerates its own children, also after the parent is released.
    IStorage* child = nullptr;
    ASSERT_EQ(in->OpenStorage(L"ObjectPool", nullptr, 16, nullptr, 0, &child), 0u);
    StoragePtr pool(child);
    in->Release();
    auto inPool = enumerate(*pool);
    // Sorting fixes the order for the two comparisons below. Capital E comes before the underscore
    // in character order, so Empty is first.
    std::sort(inPool.begin(), inPool.end());
    ASSERT_EQ(inPool.size(), 2u);
    EXPECT_EQ(inPool[0], std::make_pair(std::wstring(L"Empty"), 1u));
    EXPECT_EQ(inPool[1], std::make_pair(std::wstring(L"_1"), 1u));
    ASSERT_EQ(pool->OpenStorage(L"_1", nullptr, 16, nullptr, 0, &child), 0u);
    StoragePtr object(child);
    EXPECT_EQ(readStream(*object, L"\x01Ole"), "abc");
    // child still holds the address of _1 from the call before, so the null check shows that a
    // failed lookup overwrites it.
    EXPECT_EQ(pool->OpenStorage(L"Missing", nullptr, 16, nullptr, 0, &child), 1u);
    EXPECT_EQ(child, nullptr);

    // A storage opened on a stream has no children to enumerate.
    ASSERT_EQ(object->OpenStorage(L"Big", nullptr, 16, nullptr, 0, &child), 0u);
    StoragePtr notStorage(child);
    EXPECT_TRUE(enumerate(*notStorage).empty());
}

TEST(IStream, ReadsWholeRequestsOnly)
{
    ScratchDir dir;
    std::string bytes = patternBytes(5000, 4);
    writeCompoundFile(dir.file("in.ppt"), Element::folder("", {Element::stream("S", bytes)}));
    StoragePtr in = openStorage(dir.file("in.ppt"));
    ASSERT_TRUE(in);
    IStream* raw = nullptr;
    ASSERT_EQ(in->OpenStream(L"S", nullptr, 16, 0, &raw), 0u);
    StreamPtr stream(raw);
    char buffer[16];
    uint32_t read = 99;
    ASSERT_EQ(stream->Seek(4996, 0, nullptr), 0u);
    // Of 5000 bytes 4 are left at position 4996, so a request for 10 delivers nothing and does not
    // move. The status is 0 all the same, so callers must look at the count to notice a short
    // stream.
    EXPECT_EQ(stream->Read(buffer, 10, &read), 0u);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream->Tell(), 4996);
    // Asking for exactly the 4 remaining bytes works and ends at position 5000, where even a
    // request for one byte delivers 0.
    EXPECT_EQ(stream->Read(buffer, 4, &read), 0u);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), bytes.substr(4996));
    EXPECT_EQ(stream->Read(buffer, 1, &read), 0u);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream->Write(buffer, 1, &read), 1u);
}

TEST(IStream, SeekOrigins)
{
    struct Case {
        uint64_t start;
        // Negative distances are passed as wrapped unsigned values. From position 100, -30 with
        // origin 1 gives 70, while -101 would give -1 and is refused.
        uint64_t offset;
        uint32_t origin;
        uint32_t status;
        // Origin 0 counts from the start, 1 from the current position and 2 from the end at 1000.
        // A failed seek, whether by a negative target or another origin, leaves the position at
        // the starting 100.
        int64_t position; // after the call
    } cases[] = {
        {0, 100, 0, 0, 100},
        {100, 50, 1, 0, 150},
        {100, static_cast<uint64_t>(-30), 1, 0, 70},
        {100, 0, 2, 0, 1000},
        {100, static_cast<uint64_t>(-1), 2, 0, 999},
        {100, static_cast<uint64_t>(-101), 1, 1, 100},
        {100, 5, 3, 1, 100},
        {100, 0, 0xFFFFFFFF, 1, 100},
    };
    ScratchDir dir;
    std::string bytes = patternBytes(1000, 5);
    writeCompoundFile(dir.file("in.ppt"), Element::folder("", {Element::stream("S", bytes)}));
    StoragePtr in = openStorage(dir.file("in.ppt"));
    StoragePtr out = createStorage(dir.file("out.ppt"));
    ASSERT_TRUE(in && out);
    IStream* raw = nullptr;
    ASSERT_EQ(in->OpenStream(L"S", nullptr, 16, 0, &raw), 0u);
    StreamPtr reading(raw);
    ASSERT_EQ(out->CreateStream(L"S", 0, 0, 0, &raw), 0u);
    StreamPtr writing(raw);
    // The write stream gets the same 1000 bytes as the one being read, so the rows that count from
    // the end hold for both.
    ASSERT_EQ(writing->Write(bytes.data(), 1000, nullptr), 0u);
    for (IStream* stream : {reading.get(), writing.get()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.offset) + " from origin " + std::to_string(c.origin));
            // Every row sets its own starting position, so no row depends on the result of the one
            // before.
            ASSERT_EQ(stream->Seek(c.start, 0, nullptr), 0u);
            uint64_t position = 12345;
            EXPECT_EQ(stream->Seek(c.offset, c.origin, &position), c.status);
            EXPECT_EQ(stream->Tell(), c.position);
            if (c.status == 0) {
                EXPECT_EQ(position, static_cast<uint64_t>(c.position));
            }
        }
    }
}

TEST(IStream, CopyBytesFromPutsTheSourceBack)
{
    ScratchDir dir;
    std::string bytes = patternBytes(200000, 6);
    writeCompoundFile(dir.file("in.ppt"), Element::folder("", {Element::stream("S", bytes)}));
    StoragePtr in = openStorage(dir.file("in.ppt"));
    StoragePtr out = createStorage(dir.file("out.ppt"));
    ASSERT_TRUE(in && out);
    IStream* raw = nullptr;
    ASSERT_EQ(in->OpenStream(L"S", nullptr, 16, 0, &raw), 0u);
    StreamPtr source(raw);
    ASSERT_EQ(out->CreateStream(L"T", 0, 0, 0, &raw), 0u);
    StreamPtr target(raw);
    ASSERT_EQ(source->Seek(77, 0, nullptr), 0u);
    // The arguments are the source, the offset in it, the length and whether to restore its
    // position. With true the source is back at 77 afterwards; with false it stays where reading
    // ended, at 0 + 10.
    ASSERT_EQ(target->CopyBytesFrom(source.get(), 1000, 150000, true), 0u);
    EXPECT_EQ(source->Tell(), 77);
    ASSERT_EQ(target->CopyBytesFrom(source.get(), 0, 10, false), 0u);
    EXPECT_EQ(source->Tell(), 10);
    // Asking for more than the source holds fails.
    EXPECT_EQ(target->CopyBytesFrom(source.get(), 199990, 11, true), 1u);
    ASSERT_EQ(target->Close(), 0u);
    ASSERT_EQ(out->Release(), 0u);
    Element tree = readCompoundFile(dir.file("out.ppt"));
    ASSERT_EQ(tree.children.size(), 1u);
    // The two successful copies stand one after the other, 150010 bytes together. The failed
    // request must have added nothing to the target.
    EXPECT_EQ(tree.children[0].bytes, bytes.substr(1000, 150000) + bytes.substr(0, 10));
}

TEST(IStorage, MoveElementToCopiesWholeElements)
{
    ScratchDir dir;
    Element source = sampleTree();
    writeCompoundFile(dir.file("in.ppt"), source);
    StoragePtr in = openStorage(dir.file("in.ppt"));
    ASSERT_TRUE(in);
    // Only flag value 1 copies; 0 and 2 fail. A name the source does not have still answers 0 and
    // copies nothing, so the status alone does not prove that anything was copied.
    struct Case {
        std::wstring name;
        uint32_t flags;
        uint32_t status;
        std::vector<std::string> copied; // root children of the result
    } cases[] = {
        {L"ObjectPool", 0, 1, {}},
        {L"ObjectPool", 2, 1, {}},
        {L"Missing", 1, 0, {}},
        {L"ObjectPool", 1, 0, {"ObjectPool"}},
        {L"PowerPoint Document", 1, 0, {"PowerPoint Document"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()) + " flags " + std::to_string(c.flags));
        std::string path = dir.file("out.ppt");
        StoragePtr out = createStorage(path);
        ASSERT_TRUE(out);
        // The new name Other has no effect: the expected tree keeps each element under its source
        // name.
        EXPECT_EQ(in->MoveElementTo(c.name.c_str(), out.get(), L"Other", c.flags), c.status);
        ASSERT_EQ(out->Release(), 0u);
        Element result = readCompoundFile(path);
        // The expected tree is put together from the source element itself, so nested children and
        // class ids take part in the comparison too.
        Element expected = Element::folder("", {});
        for (const std::string& name : c.copied)
            for (const Element& e : source.children)
                if (e.name == name)
                    expected.children.push_back(e);
        // The root's class id goes with the first element copied.
        if (!c.copied.empty())
            expected.classId = source.classId;
        EXPECT_EQ(describe(result), describe(expected));
    }
}

TEST(IStorage, CopyToWritesEveryChildAndBothStoragesReleaseSafely)
{
    ScratchDir dir;
    Element source = sampleTree();
    writeCompoundFile(dir.file("in.ppt"), source);
    // Either storage may be released first. In the second round the existing out.ppt is simply
    // created anew.
    for (bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "source released first" : "destination released first");
        StoragePtr in = openStorage(dir.file("in.ppt"));
        StoragePtr out = createStorage(dir.file("out.ppt"));
        ASSERT_TRUE(in && out);
        ASSERT_EQ(in->CopyTo(0, nullptr, nullptr, out.get()), 0u);
        if (sourceFirst) {
            EXPECT_EQ(in->Release(), 0u);
            in.reset();
            // The destination reads through references of its own.
            EXPECT_EQ(enumerate(*out).size(), 3u);
            EXPECT_EQ(out->Release(), 0u);
            out.reset();
        } else {
            EXPECT_EQ(out->Release(), 0u);
            out.reset();
            EXPECT_EQ(enumerate(*in).size(), 3u);
            EXPECT_EQ(in->Release(), 0u);
            in.reset();
        }
        // Comparing the whole description covers names, nesting and contents at every level, not
        // just the three root children counted above.
        EXPECT_EQ(describe(readCompoundFile(dir.file("out.ppt"))), describe(source));
    }
    // A child storage copied out becomes a file of its own, with the child's class id.
    StoragePtr in = openStorage(dir.file("in.ppt"));
    IStorage* child = nullptr;
    ASSERT_EQ(in->OpenStorage(L"ObjectPool", nullptr, 16, nullptr, 0, &child), 0u);
    StoragePtr pool(child);
    // The parent is destroyed before its child is copied, so the child must hold on to whatever it
    // needs for reading.
    in.reset();
    StoragePtr out = createStorage(dir.file("pool.ppt"));
    ASSERT_EQ(pool->CopyTo(0, nullptr, nullptr, out.get()), 0u);
    pool.reset();
    ASSERT_EQ(out->Release(), 0u);
    // The child becomes the root of the new file, and a root has an empty name, so only the name
    // is changed before comparing.
    Element expected = source.children[2];
    expected.name = "";
    EXPECT_EQ(describe(readCompoundFile(dir.file("pool.ppt"))), describe(expected));
}

namespace {

// Limits the size of files this process writes; writes past it fail instead of raising a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Only the soft limit is lowered. The hard limit stays as it was, which lets a process
        // without special rights raise the soft one again.
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the old signal handler returns. In the other order a write in
    // between could raise SIGXFSZ with its default action, which ends the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old;
    void (*m_oldHandler)(int);
};

} // namespace

TEST(IStorage, FailedWritesAreReportedAsFailures)
{
    ScratchDir dir;
    {
        // The buffer file is complete before the limit (whole blocks leave nothing in the C
        // library's buffer), the compound file cannot take all of it.
        StoragePtr out = createStorage(dir.file("big.ppt"));
        ASSERT_TRUE(out);
        IStream* raw = nullptr;
        ASSERT_EQ(out->CreateStream(L"Big", 0, 0, 0, &raw), 0u);
        StreamPtr stream(raw);
        // 60 * 4096 is 245760 bytes, which went into the buffer file without trouble but is far
        // above the limit of 100000 set next.
        std::string bytes = patternBytes(60 * 4096, 9);
        ASSERT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr), 0u);
        // Declared last, the limit is destroyed first, so the stream and the storage are cleaned
        // up under normal conditions.
        FileSizeLimit limit(100000);
        EXPECT_EQ(stream->Close(), 1u);
        // The failure of the stream sticks to the storage: Release reports it too, so a caller
        // that ignores Close can still find out.
        EXPECT_EQ(out->Release(), 1u);
    }
    {
        // Small streams reach the file only when the storage is finished.
        StoragePtr out = createStorage(dir.file("small.ppt"));
        ASSERT_TRUE(out);
        // At 3000 bytes the stream stays under the small-block threshold, so writing and closing
        // it succeed and the error can only surface in Release.
        ASSERT_TRUE(writeStream(*out, L"Small", patternBytes(3000, 10)));
        FileSizeLimit limit(1024);
        EXPECT_EQ(out->Release(), 1u);
    }
    {
        // The buffer itself cannot take the bytes.
        StoragePtr out = createStorage(dir.file("buffer.ppt"));
        ASSERT_TRUE(out);
        IStream* raw = nullptr;
        ASSERT_EQ(out->CreateStream(L"Big", 0, 0, 0, &raw), 0u);
        StreamPtr stream(raw);
        std::string bytes = patternBytes(300000, 11);
        FileSizeLimit limit(64 * 1024);
        uint32_t written = 0;
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written), 1u);
        // Of 300000 bytes at most a part fits under the 65536 allowed, so the count must stay
        // below the request and be filled in despite the failure.
        EXPECT_LT(written, bytes.size());
    }
}
