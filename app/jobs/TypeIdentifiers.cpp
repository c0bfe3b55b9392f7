/*
 * Finds a type identifier in two steps: the extension selects a row of a fixed table, then the
 * row's signature is checked against the start of the file. Both public methods share the same
 * lookup, but only the one given a path touches the disk. For "Report.PDF" the suffix is lowered
 * to "pdf", and the file gets "com.adobe.pdf" if its head holds "%PDF-", or "public.data" if it
 * holds other text.
 */
#include "jobs/TypeIdentifiers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace sda {

namespace {

enum class Signature { Zip, Compound, PDF, JPEG, TIFF, PNG };

struct TypeRow {
    const char* extension;
    const char* identifier;
    Signature signature;
};

// The extensions must be lower case, since rowFor lowers only its argument. Several rows may share
// one identifier, as "jpg" and "jpeg" do.
const TypeRow kTypes[] = {
    {"pptx", "org.openxmlformats.presentationml.presentation", Signature::Zip},
    {"pptm", "org.openxmlformats.presentationml.presentation.macroenabled", Signature::Zip},
    {"ppt", "com.microsoft.powerpoint.ppt", Signature::Compound},
    {"ppsx", "org.openxmlformats.presentationml.slideshow", Signature::Zip},
    {"ppsm", "org.openxmlformats.presentationml.slideshow.macroenabled", Signature::Zip},
    {"pps", "com.microsoft.powerpoint.pps", Signature::Compound},
    {"potx", "org.openxmlformats.presentationml.template", Signature::Zip},
    {"potm", "org.openxmlformats.presentationml.template.macroenabled", Signature::Zip},
    {"pot", "com.microsoft.powerpoint.pot", Signature::Compound},
    {"docx", "org.openxmlformats.wordprocessingml.document", Signature::Zip},
    {"docm", "org.openxmlformats.wordprocessingml.document.macroenabled", Signature::Zip},
    {"dotx", "org.openxmlformats.wordprocessingml.template", Signature::Zip},
    {"dotm", "org.openxmlformats.wordprocessingml.template.macroenabled", Signature::Zip},
    {"xlsx", "org.openxmlformats.spreadsheetml.sheet", Signature::Zip},
    {"xlsm", "org.openxmlformats.spreadsheetml.sheet.macroenabled", Signature::Zip},
    {"xltx", "org.openxmlformats.spreadsheetml.template", Signature::Zip},
    {"xltm", "org.openxmlformats.spreadsheetml.template.macroenabled", Signature::Zip},
    {"xlam", "com.microsoft.excel.xlam", Signature::Zip},
    {"pdf", "com.adobe.pdf", Signature::PDF},
    {"jpeg", "public.jpeg", Signature::JPEG},
    {"jpg", "public.jpeg", Signature::JPEG},
    {"jpe", "public.jpeg", Signature::JPEG},
    {"jfif", "public.jpeg", Signature::JPEG},
    {"jif", "public.jpeg", Signature::JPEG},
    {"jfi", "public.jpeg", Signature::JPEG},
    {"tiff", "public.tiff", Signature::TIFF},
    {"tif", "public.tiff", Signature::TIFF},
    {"png", "public.png", Signature::PNG},
};

const TypeRow* rowFor(const QString& extension)
{
    const QString lower = extension.toLower();
    for (const TypeRow& r : kTypes)
        if (lower == QLatin1String(r.extension))
            return &r;
    return nullptr;
}

bool matches(Signature s, const QByteArray& head)
{
    switch (s) {
    case Signature::Zip:
        // This tells only that the file is a zip archive, so a docx renamed to .pptx passes and
        // keeps the presentation identifier.
        return head.startsWith("PK\x03\x04");
    case Signature::Compound:
        return head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    case Signature::PDF:
        // The PDF mark may stand anywhere in the first 1024 bytes; the other signatures must be at
        // the very start.
        return head.left(1024).contains("%PDF-");
    case Signature::JPEG:
        return head.startsWith("\xFF\xD8\xFF");
    case Signature::TIFF:
        // The lengths are given because both marks contain a zero byte: as a plain C string the
        // second would end after "MM".
        return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
    case Signature::PNG:
        return head.startsWith("\x89PNG\r\n\x1A\n");
    }
    return false;
}

} // namespace

QString TypeIdentifiers::preferredIdentifierForExtension(const QString& extension)
{
    const TypeRow* r = rowFor(extension);
    return r ? QString::fromLatin1(r->identifier) : QString();
}

QString TypeIdentifiers::typeIdentifierOfFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    // Asked before the extension, so a folder named "a.pdf" is still a folder.
    if (info.isDir())
        return QStringLiteral("public.folder");
    const TypeRow* r = rowFor(info.suffix());
    // A file named just ".pdf" has the suffix "pdf" but an empty base name, so it counts as plain
    // data.
    if (!r || info.completeBaseName().isEmpty())
        return QStringLiteral("public.data");
    // A file that cannot be read, or holds nothing yet, has only its name to say what it is;
    // the job then tells why it cannot be optimised.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString::fromLatin1(r->identifier);
    const QByteArray head = f.read(1024);
    if (head.isEmpty() || matches(r->signature, head))
        return QString::fromLatin1(r->identifier);
    return QStringLiteral("public.data");
}

} // namespace sda
