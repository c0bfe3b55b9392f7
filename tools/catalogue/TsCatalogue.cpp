/*
 * Converts between a translation source document and a TsCatalogue in memory. read() walks the XML
 * as a stream and appends one message per message element, tagged with the context name read
 * before it; write() emits the messages in vector order and derives the context elements from
 * changes between neighbours. Both signal failure through the return value and fill the optional
 * error text with the path and the cause. Elements that read() does not pick up, such as
 * locations, are dropped, so reading and writing back loses them.
 */
#include "catalogue/TsCatalogue.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace sldccatalogue {

namespace {

// lupdate's escaping: the five XML entities, nothing else.
QString escaped(const QString& text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<TsCatalogue> TsCatalogue::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + ": " + file.errorString();
        return std::nullopt;
    }
    TsCatalogue catalogue;
    QXmlStreamReader xml(&file);
    QString context;
    // Points into catalogue.messages and is set anew after each push_back, which may move the
    // elements. It is null outside a message, so a stray source or translation element there is
    // ignored.
    TsMessage* message = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("message"))
            message = nullptr;
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            catalogue.language = xml.attributes().value("language").toString();
        } else if (name == QLatin1String("context")) {
            context.clear();
        } else if (name == QLatin1String("name") && !message) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            catalogue.messages.push_back({context, {}, {}, {}, {}});
            message = &catalogue.messages.back();
        } else if (message && name == QLatin1String("source")) {
            message->source = xml.readElementText();
        } else if (message && name == QLatin1String("extracomment")) {
            message->extraComment = xml.readElementText();
        } else if (message && name == QLatin1String("translation")) {
            message->type = xml.attributes().value("type").toString();
            // readElementText() takes plain text only: a child element, such as the numerusform of
            // a plural, raises an error and the whole read fails.
            message->translation = xml.readElementText();
        }
    }
    // The loop also ends on malformed or truncated XML; the messages gathered up to then are
    // discarded.
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
        return std::nullopt;
    }
    return catalogue;
}

bool TsCatalogue::write(const QString& path, QString* error) const
{
    QString out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\"";
    if (!language.isEmpty())
        out += " language=\"" + escaped(language) + "\"";
    out += ">\n";
    for (size_t i = 0; i < messages.size(); ++i) {
        const TsMessage& m = messages[i];
        // Contexts A, A, B give two context elements: A opens at 0 and closes at 1, B opens and
        // closes at 2. Messages of one context that are not adjacent would open it twice.
        if (i == 0 || messages[i - 1].context != m.context)
            out += "<context>\n    <name>" + escaped(m.context) + "</name>\n";
        out += "    <message>\n        <source>" + escaped(m.source) + "</source>\n";
        if (!m.extraComment.isEmpty())
            out += "        <extracomment>" + escaped(m.extraComment) + "</extracomment>\n";
        out += "        <translation";
        if (!m.type.isEmpty())
            out += " type=\"" + m.type + "\"";
        out += ">" + escaped(m.translation) + "</translation>\n    </message>\n";
        if (i + 1 == messages.size() || messages[i + 1].context != m.context)
            out += "</context>\n";
    }
    out += "</TS>\n";
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the previous catalogue in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = path + ": " + file.errorString();
        return false;
    }
    return true;
}

const TsMessage* TsCatalogue::find(const QString& context, const QString& source) const
{
    // The first match wins if a message occurs twice. The pointer holds only until messages is
    // changed.
    for (const TsMessage& m : messages)
        if (m.context == context && m.source == source)
            return &m;
    return nullptr;
}

} // namespace sldccatalogue
