/*
 * Reads a property by name straight from the read storage, while writes are queued in memory and
 * go to the write storage in a single call. Both paths share one property storage, opened on first
 * use and then kept. getProperty does not look at the queue, and queued values are lost unless
 * commit is called.
 */
#include "office97/OLEUserDefinedProperties.h"

#include "base/Exception.h"
#include "office97/IStorage.h"

OLEUserDefinedProperties::OLEUserDefinedProperties(IStorage* readStorage, IStorage* writeStorage)
    : m_readStorage(readStorage), m_writeStorage(writeStorage)
{
}

OLEUserDefinedProperties::~OLEUserDefinedProperties() = default;

IPropertyStorage* OLEUserDefinedProperties::openPropertyStorage(bool)
{
    if (!m_pPs) {
        m_sets.reset(new IPropertySetStorage(m_readStorage, m_writeStorage));
        IPropertyStorage* opened = nullptr;
        // On a throw m_pPs stays null, so the next call tries to open again.
        if (m_sets->Open(FMTID_UserDefinedProperties, 0, &opened) != StorageStatusSuccess || !opened)
            throw IOException(new HRESULTErrorDetail(1, L"opening property storage"));
        m_pPs.reset(opened);
    }
    return m_pPs.get();
}

bool OLEUserDefinedProperties::getProperty(const sdstring& name, tagPROPVARIANT& value)
{
    tagPROPSPEC spec;
    spec.ulKind = PRSPEC_LPWSTR;
    spec.lpwstr = name.c_str();
    tagPROPVARIANT read;
    // ReadMultiple also succeeds when the name is absent and then leaves the variant alone; this
    // marker, which readVariant does not set, tells the two cases apart.
    read.vt = 0xFFFF;
    uint32_t status = openPropertyStorage(false)->ReadMultiple(1, &spec, &read);
    if (status != StorageStatusSuccess)
        throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"reading property"));
    if (read.vt == 0xFFFF)
        return false;
    value = read;
    return true;
}

void OLEUserDefinedProperties::setProperty(const sdstring& name, const tagPROPVARIANT& value)
{
    openPropertyStorage(true);
    m_pending.push_back({name, value});
}

void OLEUserDefinedProperties::commit()
{
    std::vector<tagPROPSPEC> specs(m_pending.size());
    std::vector<tagPROPVARIANT> values;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        specs[i].ulKind = PRSPEC_LPWSTR;
        // Points into m_pending, so the queue must not change until WriteMultiple returns.
        specs[i].lpwstr = m_pending[i].first.c_str();
        values.push_back(m_pending[i].second);
    }
    uint32_t status =
        openPropertyStorage(true)->WriteMultiple(static_cast<uint32_t>(specs.size()), specs.data(), values.data(), 2);
    if (status != StorageStatusSuccess)
        throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"commit failed"));
}
