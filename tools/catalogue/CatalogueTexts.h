// The texts the application hands to its message catalogue, read from its sources: every call of
// localized() and LocalizedText::text() whose key and table are written out, and every text marked
// with QT_TRANSLATE_NOOP where a call receives its key from elsewhere.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sldccatalogue {

// The catalogue context of the calls that name no table.
extern const char* const kDefaultContext;

struct CatalogueText {
    QString context;
    QString source;
    QStringList locations; // "file:line" of every call or mark
};

// A call whose key is an expression: its texts must be marked where they are written.
struct UnresolvedCall {
    QString file;
    int line = 0;
    QString expression; // the call as written, white space collapsed

    bool operator==(const UnresolvedCall& other) const { return file == other.file && expression == other.expression; }
};

class CatalogueTexts {
public:
    // One source file; name is how locations and unresolved calls refer to it.
    void addSource(const QString& name, const QString& text);
    // Every .cpp and .h file below the folder, named relative to it.
    bool addFolder(const QString& folder);

    // Sorted by context, then by source text.
    std::vector<CatalogueText> texts() const;
    std::vector<UnresolvedCall> unresolvedCalls() const;

    // A C++ file that marks every text for lupdate, each with its English wording as the
    // translators' comment where that is not the source text itself.
    using EnglishText = std::function<QString(const QString& context, const QString& source)>;
    static QString lupdateInput(const std::vector<CatalogueText>& texts, const EnglishText& english);

private:
    struct Source {
        QString name;
        QString text;
    };
    void extract() const;

    std::vector<Source> m_sources;
    mutable bool m_extracted = false;
    mutable std::map<std::pair<QString, QString>, CatalogueText> m_texts;
    mutable std::vector<UnresolvedCall> m_unresolved;
};

} // namespace sldccatalogue
