// Texts the side windows show, looked up by key in named tables (English). A key that no table
// holds shows its fallback, or the key itself when there is no fallback.
#pragma once

#include <QString>

namespace sda {

class LocalizedText {
public:
    // The default table when table is empty.
    static QString text(const QString& key, const QString& table = QString(), const QString& fallback = QString());
    // Whether the table holds the key (tests and callers that want the fallback rule).
    static bool hasKey(const QString& key, const QString& table = QString());
    // Adds or replaces one text (deployments and tests override a text this way).
    static void setText(const QString& key, const QString& text, const QString& table = QString());
};

} // namespace sda
