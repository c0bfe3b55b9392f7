// Named user-defined document properties of a compound file: read from one storage, queued
// and written together into another.
#pragma once

#include <utility>
#include <vector>

#include "sldcengine/sdstring.h"
#include "office97/PropertySet.h"

class IStorage;

class OLEUserDefinedProperties {
public:
    // Neither storage is owned; the write storage may be null when only reading.
    OLEUserDefinedProperties(IStorage* readStorage, IStorage* writeStorage);
    ~OLEUserDefinedProperties();
    OLEUserDefinedProperties(const OLEUserDefinedProperties&) = delete;
    OLEUserDefinedProperties& operator=(const OLEUserDefinedProperties&) = delete;

    IPropertyStorage* openPropertyStorage(bool forWrite);
    // True when the user-defined section holds the name; raises IOException "reading property"
    // when the file has no property stream.
    bool getProperty(const sdstring& name, tagPROPVARIANT& value);
    void setProperty(const sdstring& name, const tagPROPVARIANT& value);
    // Writes the queued values; raises IOException "commit failed" when nothing was written.
    void commit();

private:
    IStorage* m_readStorage;
    IStorage* m_writeStorage;
    std::vector<std::pair<sdstring, tagPROPVARIANT>> m_pending;
    sd_scoped_ptr<IPropertySetStorage> m_sets;
    sd_scoped_ptr<IPropertyStorage> m_pPs;
};
