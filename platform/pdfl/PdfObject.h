// One PDF object (Cos level): a shared handle onto an object of an open document or a
// direct object made here. Copies refer to the same object; changes are seen by all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdfl {

class Document;
struct ObjectAccess;

// Object types; the numbers are the ones callers store and compare.
enum ObjectType : int {
    kTypeNull = 0,
    kTypeInteger = 1,
    kTypeReal = 2,
    kTypeBoolean = 3,
    kTypeName = 4,
    kTypeString = 5,
    kTypeDictionary = 6,
    kTypeArray = 7,
    kTypeStream = 8,
    kTypeOther = 9 // content-stream operators and the like, never seen in a document's objects
};

class Object {
public:
    // The null object.
    Object();

    static Object newNull();
    static Object newInteger(int64_t value);
    static Object newReal(double value);
    static Object newBoolean(bool value);
    // A name without its leading "/".
    static Object newName(const std::string& name);
    static Object newString(const std::string& bytes);
    static Object newDictionary();
    static Object newArray();

    ObjectType type() const;
    bool isNull() const { return type() == kTypeNull; }
    bool isNumber() const { return type() == kTypeInteger || type() == kTypeReal; }
    bool isName() const { return type() == kTypeName; }
    bool isName(const std::string& name) const;
    bool isDictionary() const { return type() == kTypeDictionary; }
    bool isArray() const { return type() == kTypeArray; }
    bool isStream() const { return type() == kTypeStream; }

    // Values; the wrong type raises kErrorWrongType.
    int64_t integerValue() const;
    double numberValue() const; // integers and reals
    bool booleanValue() const;
    std::string nameValue() const; // without "/"
    std::string stringValue() const; // the string's bytes
    // An integer that fits [low, high], else false.
    bool integerIn(int64_t low, int64_t high, int64_t& value) const;

    // Dictionaries; on a stream these act on its dictionary. Keys are names without "/".
    bool has(const std::string& key) const;
    Object get(const std::string& key) const; // null when absent
    void put(const std::string& key, const Object& value);
    void remove(const std::string& key);
    std::vector<std::string> keys() const;

    // Arrays.
    size_t size() const;
    Object at(size_t index) const; // null outside the array
    void append(const Object& value);

    // Streams.
    Object streamDictionary() const;
    // The stored (encoded) bytes and their count: what the file holds, whatever /Length claims.
    std::string rawStreamData() const;
    uint64_t rawStreamLength() const;
    // The bytes with every filter decoded (also lossy and specialised ones), at most
    // maxBytes of them: decoding stops there and truncated is set. Filters that cannot
    // be decoded raise kErrorUndecodable.
    // A caller that expects all maxBytes asks for `room`: the room is taken at once.
    std::string decodedStreamData(uint64_t maxBytes, bool* truncated = nullptr, bool room = false) const;
    // True when every filter of the stream can be decoded by the layer.
    bool filtersDecodable() const;
    // Replaces the data; filter and decodeParms (null for none) describe the new bytes.
    void replaceStreamData(const std::string& bytes, const Object& filter, const Object& decodeParms);

    // Identity.
    bool isIndirect() const;
    int objectNumber() const; // 0 for a direct object
    int generation() const;
    // Same indirect object, or the same direct handle.
    bool sameObject(const Object& other) const;
    // Ordering by object number and generation (direct objects after indirect ones): -1, 0, 1.
    int compare(const Object& other) const;

    // The PDF syntax of the object (streams as their reference or dictionary).
    std::string unparse() const;

private:
    friend struct ObjectAccess;
    struct Impl;
    explicit Object(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
};

} // namespace pdfl
