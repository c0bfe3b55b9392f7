/*
 * Loads the pictures of a presentation into shared Blip objects and later writes them back,
 * storing the new offsets and sizes in the store entries. The constructor opens the stream, read()
 * links entries, pictures and the shapes that use them, and write() depends on those links.
 * m_blips owns the pictures while the entries hold plain pointers, so this object must outlive
 * their use.
 */
#include "office97/powerpoint/Pictures.h"

#include <utility>

#include "base/Exception.h"
#include "office97/OLEStorage.h"
#include "office97/powerpoint/Document.h"

Pictures::Pictures(OLEStorage& storage) : Stream(L"Pictures")
{
    oleStream().open(storage, name());
}

Pictures::~Pictures() = default;

void Pictures::read(Document& document)
{
    if (!valid())
        return;
    std::vector<FileBlipStoreEntry*> entries = document.fbsePointers();
    // Shapes name a picture by its one-based place among the entries, so an invalid entry is
    // skipped but still uses up its number.
    for (size_t n = 1; n <= entries.size(); ++n) {
        FileBlipStoreEntry& entry = *entries[n - 1];
        if (!entry.valid())
            continue;
        Blip* picture = nullptr;
        // Entries that point at one record, or at records of the same picture, share it, and
        // the picture is sized for the shapes of all of them.
        for (const std::unique_ptr<Blip>& b : m_blips)
            if (b->recordOffset() == entry.offset() ||
                (b->rgbUidEqual(entry.rgbUid()) && b->size() == entry.blipSize()))
                picture = b.get();
        if (!picture) {
            // The picture joins m_blips only once it is read, so a failed read leaves no
            // half-filled one behind.
            std::unique_ptr<Blip> read(new Blip());
            read->read(oleStream(), entry.offset());
            picture = read.get();
            m_blips.push_back(std::move(read));
        }
        entry.blip(picture);
        for (Properties* use : document.propertiesPointers()) {
            if (use->belongs(static_cast<uint32_t>(n)))
                picture->properties(use);
            if (use->tiles(static_cast<uint32_t>(n)))
                picture->keepPixelSize();
        }
    }
}

void Pictures::write(OLEStorage& storage, Document& document)
{
    create(storage);
    uint64_t position = 0;
    std::vector<std::pair<Blip*, uint32_t>> written;
    for (FileBlipStoreEntry* entry : document.fbsePointers()) {
        Blip* picture = entry->valid() ? entry->blip() : nullptr;
        if (!picture) {
            // Its old offset would point into the old stream.
            entry->offset(0xFFFFFFFFu);
            continue;
        }
        uint32_t at = 0xFFFFFFFFu;
        for (const auto& w : written)
            if (w.first == picture)
                at = w.second;
        if (at == 0xFFFFFFFFu) {
            // The limit keeps a real offset from equalling 0xFFFFFFFF, which here means "not
            // written yet"; position has 64 bits so that the sum can pass the limit without
            // wrapping.
            if (position > 0xFFFFFFF0u)
                throw UnexpectedStructureException(new StringErrorDetail(L"Pictures stream too large"));
            at = static_cast<uint32_t>(position);
            position += picture->write(oleStream(), oleStream());
            written.push_back({picture, at});
        }
        entry->offset(at);
        entry->blipSize(picture->size());
        // Type and identifier change only with new picture data; the size above is set in either
        // case.
        if (picture->optimized()) {
            entry->blipType(picture->entryType());
            entry->rgbUid(picture->rgbUid());
        }
    }
    close();
}
