// The "Pictures" stream of a presentation: the picture records its store entries point at,
// read and written once each.
#pragma once

#include <memory>
#include <vector>

#include "office97/OLEStream.h"
#include "office97/drawing/PictureStore.h"

class OLEStorage;
class Document;

class Pictures : public Stream {
public:
    using Stream::read;
    using Stream::write;
    // Opens "Pictures" when the input has it.
    explicit Pictures(OLEStorage& storage);
    ~Pictures() override;
    // Reads the pictures of the valid entries and gives each the shapes that show it.
    void read(Document& document);
    Blip* getBlip(FileBlipStoreEntry& entry) { return entry.blip(); }
    // Writes the pictures once each and points the entries at them.
    void write(OLEStorage& storage, Document& document);

private:
    std::vector<std::unique_ptr<Blip>> m_blips;
};
