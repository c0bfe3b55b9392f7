// Type identifiers of the file kinds the application handles, from the extension and checked
// against the file's first bytes, so a file named .pdf that is no PDF file is not taken for one.
#pragma once

#include <QString>
#include <QStringList>

namespace sda {

class TypeIdentifiers {
public:
    // The identifier the extension stands for (case-insensitive); null when unknown.
    static QString preferredIdentifierForExtension(const QString& extension);
    // The identifier of the file as it is: the extension's identifier when the content agrees,
    // or when there is no content to ask (the file is empty or cannot be read), else
    // "public.data"; "public.folder" for a folder; null when nothing is at the path.
    static QString typeIdentifierOfFile(const QString& path);
};

} // namespace sda
