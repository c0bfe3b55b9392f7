// One message catalogue in Qt's translation source form (.ts): read, and written as lupdate lays
// it out, so that a later lupdate run changes nothing it did not mean to.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace sldccatalogue {

struct TsMessage {
    QString context;
    QString source;
    QString extraComment;
    QString translation;
    QString type; // empty for a finished translation, else "unfinished", "vanished" or "obsolete"

    // A message of the sources, translated or not.
    bool isCurrent() const { return type.isEmpty() || type == QLatin1String("unfinished"); }
};

class TsCatalogue {
public:
    static std::optional<TsCatalogue> read(const QString& path, QString* error = nullptr);
    bool write(const QString& path, QString* error = nullptr) const;

    // The message of that context and source, or null.
    const TsMessage* find(const QString& context, const QString& source) const;

    QString language;
    std::vector<TsMessage> messages; // grouped by context, in file order
};

} // namespace sldccatalogue
