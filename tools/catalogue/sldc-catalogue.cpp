// The application's message catalogues from its sources: the marked texts for lupdate, the
// development language's catalogue, and a check that no catalogue lacks a text.
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "catalogue/CatalogueTexts.h"
#include "catalogue/TsCatalogue.h"
#include "ui/help/LocalizedText.h"

using namespace sldccatalogue;

namespace {

// Printed to standard output with exit code 0 when help is asked for, and to standard error with 2
// when the arguments do not fit a mode.
const char* const kUsage =
    "Usage: sldc-catalogue SOURCE-FOLDER --lupdate-input FILE\n"
    "       sldc-catalogue SOURCE-FOLDER --english TS-FILE\n"
    "       sldc-catalogue SOURCE-FOLDER --check TS-FILE...\n"
    "Reads every text the application hands to its message catalogue (calls of localized() and\n"
    "LocalizedText::text() and texts marked with QT_TRANSLATE_NOOP) from the sources below the folder.\n"
    "  --lupdate-input  writes them, marked, to a C++ file for lupdate\n"
    "  --english        writes the development language's catalogue: every text in the wording the\n"
    "                   application shows without a catalogue, or, where a key is its own text, in\n"
    "                   the wording the catalogue already gives it\n"
    "  --check          names the texts each catalogue lacks; exits with 1 when one lacks any\n";

// What the application shows without a catalogue.
QString english(const QString& context, const QString& source)
{
    // The default context stands for calls that name no table, so it is turned back into a null
    // table name before the lookup. Any other context is the table's own name.
    return sda::LocalizedText::text(source, context == QLatin1String(kDefaultContext) ? QString() : context);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "sldc-catalogue: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Without the program name, args[0] is the source folder, args[1] the mode and args[2] the
    // first file, which is why fewer than three arguments are refused.
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || args.contains("--help")) {
        std::fputs(kUsage, args.contains("--help") ? stdout : stderr);
        return args.contains("--help") ? 0 : 2;
    }
    CatalogueTexts catalogue;
    if (!catalogue.addFolder(args[0]))
        return fail("cannot read the sources in " + args[0]);
    const std::vector<CatalogueText> texts = catalogue.texts();

    const QString& mode = args[1];
    if (mode == "--lupdate-input") {
        QFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(CatalogueTexts::lupdateInput(texts, english).toUtf8()) < 0)
            return fail(args[2] + ": " + out.errorString());
        return 0;
    }
    // The old catalogue is read completely before the same path is written. If it cannot be read,
    // before stays empty and every wording comes from english().
    if (mode == "--english") {
        // Where a key is its own text the code has no wording of its own: the catalogue's stays.
        const std::optional<TsCatalogue> before = TsCatalogue::read(args[2]);
        TsCatalogue en;
        en.language = "en";
        for (const CatalogueText& text : texts) {
            QString wording = english(text.context, text.source);
            const TsMessage* kept = before ? before->find(text.context, text.source) : nullptr;
            // A key "Cancel" whose wording is also "Cancel" keeps a finished "Abort" from the old
            // catalogue. An unfinished or empty translation is not carried over, and a wording
            // that differs from its key always comes from the code.
            if (wording == text.source && kept && kept->type.isEmpty() && !kept->translation.isEmpty())
                wording = kept->translation;
            // The empty type marks the message as finished. The order of texts, sorted by context,
            // gives write() the grouping it needs.
            en.messages.push_back({text.context, text.source, {}, wording, {}});
        }
        QString error;
        return en.write(args[2], &error) ? 0 : fail(error);
    }
    if (mode == "--check") {
        // Counts over all catalogues given, so one lacking text in any of them makes the exit code
        // 1. A catalogue that cannot be read ends the check at once with 2.
        int missing = 0;
        for (const QString& path : args.mid(2)) {
            QString error;
            const std::optional<TsCatalogue> ts = TsCatalogue::read(path, &error);
            if (!ts)
                return fail(error);
            for (const CatalogueText& text : texts) {
                const TsMessage* m = ts->find(text.context, text.source);
                // An unfinished message counts as present; a vanished or obsolete one is reported
                // as lacking, although find() returns it.
                if (m && m->isCurrent())
                    continue;
                ++missing;
                std::printf("%s: lacks \"%s\" (context %s) of %s\n", qPrintable(path), qPrintable(text.source),
                            qPrintable(text.context), qPrintable(text.locations.join(", ")));
            }
        }
        return missing ? 1 : 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
