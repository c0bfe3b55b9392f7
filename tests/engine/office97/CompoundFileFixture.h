// Compound files for the storage tests: trees written and read with libgsf directly, so the
// storage classes are checked against the library rather than against themselves.
#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "office97/IStorage.h"

namespace sldctest {

struct Element {
    std::string name;
    bool storage = false;
    std::string bytes; // streams
    std::vector<Element> children; // storages
    std::string classId; // storages: 16 bytes, or empty for none

    static Element stream(const std::string& name, const std::string& bytes);
    static Element folder(const std::string& name, std::vector<Element> children, const std::string& classId = "");
};

// Root children and root class id (the root's name is not stored).
void writeCompoundFile(const std::string& path, const Element& root);
// The whole tree, children ordered by name; an empty classId for all-zero ids.
Element readCompoundFile(const std::string& path);
// One line per element, for comparing trees in test failures.
std::string describe(const Element& element);
std::string patternBytes(size_t count, unsigned seed);
std::string classIdBytes(unsigned char first);

struct StorageDeleter {
    void operator()(IStorage* storage) const { delete storage; }
};
using StoragePtr = std::unique_ptr<IStorage, StorageDeleter>;
using StreamPtr = std::unique_ptr<IStream>;
using EnumPtr = std::unique_ptr<IEnumSTATSTG>;

StoragePtr openStorage(const std::string& path);
StoragePtr createStorage(const std::string& path);
// Creates, writes, closes and releases one stream; false on any failing status.
bool writeStream(IStorage& storage, const std::wstring& name, const std::string& bytes);
// Reads the whole stream from its start in one request.
std::string readStream(IStorage& storage, const std::wstring& name);
// Names and types from an enumeration of the storage, in enumeration order.
std::vector<std::pair<std::wstring, uint32_t>> enumerate(IStorage& storage);

// Counts warnings logged without a domain while it lives.
class WarningCounter {
public:
    WarningCounter();
    ~WarningCounter();
    int count() const { return m_count; }
    const std::string& last() const { return m_last; }

private:
    static void handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self);
    guint m_handler;
    int m_count = 0;
    std::string m_last;
};

} // namespace sldctest
