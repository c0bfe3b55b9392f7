/*
 * Holds typed values in memory and carries them to and from one XML property list. Loading decodes
 * the file into m_values; setters change that map and mark it dirty; synchronize encodes the whole
 * map and replaces the file only when dirty. Until then a change lives in memory alone, and reset
 * discards it. The public methods that touch the map take m_lock, while load relies on its caller
 * for that.
 */
#include "settings/UserDefaults.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sda {

namespace {

// The result is never empty: "a/b" gives "a", "/b" gives "/" and "b" gives ".". makeFolders
// depends on this, as its climb through the parents then ends at "/" or ".".
std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Creates missing parents first, from the top down. A path that exists but is not a folder counts
// as failure.
bool makeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (!makeFolders(folderOf(folder)))
        return false;
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The variant's stored type picks the element, and types without a case are written as their text.
// Maps iterate in key order, so equal values always give the same file.
void writeValue(QXmlStreamWriter& w, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        w.writeStartElement("dict");
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            w.writeTextElement("key", it.key());
            writeValue(w, it.value());
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        w.writeStartElement("array");
        for (const QVariant& e : v.toList())
            writeValue(w, e);
        w.writeEndElement();
        break;
    }
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? "true" : "false");
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        w.writeTextElement("integer", QString::number(v.toLongLong()));
        break;
    // Unsigned types have their own branch because values above 9223372036854775807 do not fit the
    // signed conversion.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        w.writeTextElement("integer", QString::number(v.toULongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough for a double to read back as exactly the same
        // value.
        w.writeTextElement("real", QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QByteArray:
        w.writeTextElement("data", QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    default:
        w.writeTextElement("string", v.toString());
        break;
    }
}

// Reads the value whose start element the reader stands on; invalid on malformed input.
QVariant readValue(QXmlStreamReader& r, int depth)
{
    // Bounds the recursion: the root is depth 0, and a value nested deeper than 64 is treated as
    // malformed.
    if (depth > 64)
        return {};
    const QStringView name = r.name();
    if (name == u"dict") {
        QVariantMap m;
        // Each round takes a key and then its value; when a key repeats, the later value wins.
        while (r.readNextStartElement()) {
            if (r.name() != u"key")
                return {};
            QString key = r.readElementText();
            if (!r.readNextStartElement())
                return {};
            QVariant value = readValue(r, depth + 1);
            // An invalid value fails every enclosing container too, so one bad entry rejects the
            // whole document instead of loading part of it.
            if (!value.isValid())
                return {};
            m.insert(key, value);
        }
        // The loop ends both at the closing tag and on a parse error; only hasError tells an empty
        // or complete dictionary from a broken one.
        return r.hasError() ? QVariant() : QVariant(m);
    }
    if (name == u"array") {
        QVariantList l;
        while (r.readNextStartElement()) {
            QVariant value = readValue(r, depth + 1);
            if (!value.isValid())
                return {};
            l.append(value);
        }
        return r.hasError() ? QVariant() : QVariant(l);
    }
    if (name == u"true" || name == u"false") {
        bool b = name == u"true";
        // Moves past the end tag, so the caller's loop finds the next sibling.
        r.skipCurrentElement();
        return QVariant(b);
    }
    const QString text = r.readElementText();
    if (r.hasError())
        return {};
    if (name == u"string")
        return QVariant(text);
    if (name == u"integer") {
        bool ok = false;
        // Signed is tried first and unsigned only for what does not fit, so a small number saved
        // as unsigned comes back signed.
        qlonglong n = text.trimmed().toLongLong(&ok);
        if (ok)
            return QVariant(n);
        qulonglong u = text.trimmed().toULongLong(&ok);
        return ok ? QVariant(u) : QVariant();
    }
    if (name == u"real") {
        bool ok = false;
        double d = text.trimmed().toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    if (name == u"data")
        return QVariant(QByteArray::fromBase64(text.toLatin1()));
    if (name == u"date")
        return QVariant(text);
    return {};
}

} // namespace

QByteArray PropertyList::encode(const QVariantMap& root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDTD("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    w.writeStartElement("plist");
    w.writeAttribute("version", "1.0");
    writeValue(w, root);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Accepts any supported value as the root, not just a dictionary, so callers must check the type
// as load does.
QVariant PropertyList::decode(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != u"plist")
        return {};
    if (!r.readNextStartElement())
        return {};
    QVariant v = readValue(r, 0);
    return r.hasError() ? QVariant() : v;
}

bool writeFileAtomically(const std::string& path, const QByteArray& bytes)
{
    const std::string folder = folderOf(path);
    if (!makeFolders(folder))
        return false;
    // The temporary file sits in the target's folder because a rename is atomic only within one
    // file system.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    // A write may take only part of the bytes: if 4096 of 10000 go out, p moves on and 5904
    // remain. An interrupted call is simply repeated.
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else {
            p += n;
            left -= size_t(n);
        }
    }
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after an earlier failure; swapping the
    // operands would leak the descriptor.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last through a crash.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// XDG_CONFIG_HOME counts only as an absolute path; otherwise HOME decides, so /home/u gives
// /home/u/.config/slimdoc-davodid/defaults.plist.
std::string UserDefaults::defaultPath()
{
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = "/tmp";
    return base + "/slimdoc-davodid/defaults.plist";
}

// Built on first use and shared from then on. Nothing is written at exit, so changes need a
// synchronize call.
UserDefaults& UserDefaults::standard()
{
    static UserDefaults store(defaultPath());
    return store;
}

UserDefaults::UserDefaults(std::string path) : m_path(std::move(path))
{
    load();
}

// Takes no lock, because reset already holds m_lock and std::mutex cannot be locked twice by one
// thread. A missing, unreadable or non-dictionary file leaves an empty store that is not dirty.
void UserDefaults::load()
{
    m_values.clear();
    m_dirty = false;
    QFile f(QString::fromStdString(m_path));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // A store is small; anything larger than this is not ours.
    if (f.size() > 64 * 1024 * 1024)
        return;
    QVariant root = PropertyList::decode(f.readAll());
    if (root.typeId() == QMetaType::QVariantMap)
        m_values = root.toMap();
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_values.value(key);
}

// An invalid value removes the key. The store becomes dirty even when the value is unchanged,
// unlike removeObject, which needs the key to exist.
void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!value.isValid())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    m_dirty = true;
}

void UserDefaults::removeObject(const QString& key)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_values.remove(key) > 0)
        m_dirty = true;
}

// The lock is held through the disk write, so other threads wait for it. After a failure the dirty
// flag stays set and the next call tries again.
bool UserDefaults::synchronize()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_dirty)
        return true;
    if (!writeFileAtomically(m_path, PropertyList::encode(m_values)))
        return false;
    m_dirty = false;
    return true;
}

void UserDefaults::reset()
{
    std::lock_guard<std::mutex> g(m_lock);
    load();
}

} // namespace sda
