// Writes result files into one zip archive: one entry per file at the top of the archive,
// named by the file's last path component (numbered when two share a name), deflated, with
// each file's time and permissions. The archive gets its name only once it is complete.
#pragma once

#include <QString>
#include <QStringList>

namespace sda {

class ResultsArchive {
public:
    struct Outcome {
        bool written = false;
        QStringList leftOut; // files that could not be read
        QString error; // why nothing was written
    };

    // Files that cannot be read are left out; nothing is written when none can be read or
    // the archive cannot be completed, and a file already at the destination stays as it was.
    static Outcome createArchive(const QStringList& files, const QString& destination);
    // The entry names for the files, in order: "report.docx", "report 2.docx", ...
    static QStringList uniqueEntryNames(const QStringList& files);
};

} // namespace sda
