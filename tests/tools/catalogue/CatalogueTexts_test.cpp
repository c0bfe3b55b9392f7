// Reading the catalogue texts from sources, and the application's own catalogues against its
// sources: every text in every catalogue, the English one in the wording the windows show.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "catalogue/CatalogueTexts.h"
#include "catalogue/TsCatalogue.h"
#include "ui/help/LocalizedText.h"

using namespace sldccatalogue;

namespace {

// Flattens the texts to "context|source" in the order the catalogue returns them. Lists compare in
// order, so the tests that use this check the sorting too.
QStringList found(const CatalogueTexts& catalogue)
{
    QStringList out;
    for (const CatalogueText& text : catalogue.texts())
        out << text.context + "|" + text.source;
    return out;
}

// Keeps only the wording of each call; the file and line are checked where a test reads
// unresolvedCalls() itself.
QStringList unresolved(const CatalogueTexts& catalogue)
{
    QStringList out;
    for (const UnresolvedCall& call : catalogue.unresolvedCalls())
        out << call.expression;
    return out;
}

// The source is only text handed to the reader and is never compiled, so it may be a fragment with
// undeclared names.
struct ExtractionCase {
    const char* name;
    const char* source;
    QStringList texts; // "context|source", sorted
    QStringList unresolved;
};

// GoogleTest finds this function by the type of its argument and uses it to show the parameter.
// The case is then reported by name, not as a dump of its bytes.
void PrintTo(const ExtractionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CatalogueExtraction : public testing::TestWithParam<ExtractionCase> { };

// Each case starts with an empty catalogue, so constants defined in one source cannot resolve
// names in another.
TEST_P(CatalogueExtraction, FindsTheTextsOfCallsAndMarks)
{
    CatalogueTexts catalogue;
    catalogue.addSource("a.cpp", QString::fromUtf8(GetParam().source));
    EXPECT_EQ(found(catalogue), GetParam().texts);
    EXPECT_EQ(unresolved(catalogue), GetParam().unresolved);
}

// A call without a table, or with nullptr or QString() for it, lands in the context Localizable.
// The argument orders differ: localized("Optimize", "MainView") names the key first,
// QT_TRANSLATE_NOOP("OutputFilesView", "Name") the context first, and both come out as
// "context|source". A condition between two literals gives both texts. Calls that cannot be
// resolved are reported in the order of the source, with a line break and its indentation reduced
// to one space. No name generator is given, so the tests are numbered and PrintTo supplies the
// readable name.
INSTANTIATE_TEST_SUITE_P(
    Forms, CatalogueExtraction,
    testing::Values(
        ExtractionCase{"KeyAlone", "void f() { button(localized(\"Edit...\")); }", {"Localizable|Edit..."}, {}},
        ExtractionCase{"KeyAndTable",
                       "auto t = sda::localized(\"Optimize\", \"MainView\"); return localized(\"Back\", nullptr);",
                       {"Localizable|Back", "MainView|Optimize"},
                       {}},
        ExtractionCase{"TableConstantOfTheFile",
                       "const char* const kTable = \"ResultView\";\nconstexpr char kKey[] = \"Done\";\n"
                       "void f() { localized(\"OK\", kTable); localized(kKey, kTable); }",
                       {"ResultView|Done", "ResultView|OK"},
                       {}},
        ExtractionCase{"LiteralsJoinedAndEscapes",
                       "localized(\"Your originals \"\n   \"go.\");\nlocalized(\"Error:\\n%@ \\\"x\\\"\", \"T\");",
                       {"Localizable|Your originals go.", "T|Error:\n%@ \"x\""},
                       {}},
        ExtractionCase{"BothSidesOfACondition",
                       "localized(path.isEmpty() ? \"Open\" : \"Add\", \"Panel\");\n"
                       "localized(m_mode == Mode::Create ? \"New\" : \"Edit\");",
                       {"Localizable|Edit", "Localizable|New", "Panel|Add", "Panel|Open"},
                       {}},
        ExtractionCase{
            "TheSideWindowsLookup",
            "LocalizedText::text(\"ShowLicense\", \"AboutWindow\"); LocalizedText::text(\"Copy\", QString());\n"
            "sda::LocalizedText::text(QStringLiteral(\"Size\"), QString(), fallback);",
            {"AboutWindow|ShowLicense", "Localizable|Copy", "Localizable|Size"},
            {}},
        ExtractionCase{
            "Marks",
            "const Box kBoxes[] = {{\"role\", QT_TRANSLATE_NOOP(\"Localizable\", \"AllowJPEGCompression\")}};\n"
            "const char* titles[] = {QT_TRANSLATE_NOOP(\"OutputFilesView\", \"Name\")};",
            {"Localizable|AllowJPEGCompression", "OutputFilesView|Name"},
            {}},
        ExtractionCase{"ExpressionKeysAreReported",
                       "return localized(titles[section],\n     \"OutputFilesView\");\n"
                       "LocalizedText::text(\"DataKey_\" + name, QString(), name); localized(role.titleKey);",
                       {},
                       {"localized(titles[section], \"OutputFilesView\")",
                        "LocalizedText::text(\"DataKey_\" + name, QString(), name)", "localized(role.titleKey)"}},
        ExtractionCase{"DeclarationsMembersCommentsAndStringsAreNotCalls",
                       "QString localized(const char* key, const char* table = nullptr);\n"
                       "QString LocalizedText::text(const QString& key) { return key; }\n"
                       "p.localizedName(); x.localized(\"no\"); y->localized(\"no\"); // localized(\"no\")\n"
                       "/* localized(\"no\") */ const char* s = \"localized(\\\"no\\\")\";\n"
                       "#define LOCALIZED(k) localized(k)\n",
                       {},
                       {}}));

// kBalanced is defined once, so its value is used in another file. kTable is "One" in one file and
// "Two" in another, and window.cpp defines neither, so that call is reported instead of getting
// one of the two values.
TEST(CatalogueTexts, ConstantsOfOtherFilesWhenTheirNameIsUnique)
{
    CatalogueTexts catalogue;
    catalogue.addSource("profile.cpp", "const char* const kBalanced = \"Balanced Compression\";\n"
                                       "const char* const kTable = \"One\";");
    catalogue.addSource("other.cpp", "const char* const kTable = \"Two\";");
    catalogue.addSource("window.cpp", "void f() { localized(kBalanced); localized(\"x\", kTable); }");
    EXPECT_EQ(found(catalogue), QStringList{"Localizable|Balanced Compression"});
    EXPECT_EQ(unresolved(catalogue), QStringList{"localized(\"x\", kTable)"});
    const std::vector<UnresolvedCall> calls = catalogue.unresolvedCalls();
    // Stops the test here if the count is wrong, since the next lines read the first element.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, "window.cpp");
    // Lines count from 1.
    EXPECT_EQ(calls[0].line, 1);
}

TEST(CatalogueTexts, LocationsOfEveryUse)
{
    CatalogueTexts catalogue;
    catalogue.addSource("a.cpp", "\n\nlocalized(\"OK\");\n/* two\nlines */ localized(\"OK\");");
    const std::vector<CatalogueText> texts = catalogue.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].locations, QStringList({"a.cpp:3", "a.cpp:5"}));
}

TEST(CatalogueTexts, LupdateInputMarksEveryTextWithItsEnglishWording)
{
    const std::vector<CatalogueText> texts = {{"Localizable", "IDS_TOOLTIP_VIEWDETAILS", {}},
                                              {"MainView", "Say \"hi\"\\\n", {}}};
    // The callback supplies the English wording for each text. Here the IDS key gets one that
    // differs from it, with a real tab inside, and the other text gets its own source back.
    const QString input = CatalogueTexts::lupdateInput(texts, [](const QString&, const QString& source) {
        return source.startsWith("IDS") ? QString("View\tdetails") : source;
    });
    // The wording goes into a "//:" comment, which lupdate hands on to translators. The tab is
    // written as a backslash and a t. The second check begins at the end of the first entry, so a
    // comment between the two entries would make it fail; it also covers the escaping of quotes,
    // backslash and line break in the source, and the closing brace of the array.
    EXPECT_NE(
        input.indexOf("    //: View\\tdetails\n    QT_TRANSLATE_NOOP(\"Localizable\", \"IDS_TOOLTIP_VIEWDETAILS\"),\n"),
        -1)
        << qPrintable(input);
    // No comment where the source is its own wording.
    EXPECT_NE(input.indexOf("\"),\n    QT_TRANSLATE_NOOP(\"MainView\", \"Say \\\"hi\\\"\\\\\\n\"),\n};"), -1)
        << qPrintable(input);
}

// ---- the application's catalogues

QString appSources()
{
    return QStringLiteral(SLDC_APP_SOURCE_DIR);
}

// Sorted by name, so failures come in a stable order. A missing folder gives an empty list, which
// the caller has to rule out before looping.
QStringList catalogueFiles()
{
    const QDir dir(appSources() + "/ui/translations");
    QStringList files;
    for (const QString& name : dir.entryList({"*.ts"}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// Asks for the wording as the windows do. The default context stands for "no table" and is turned
// back into an empty one: "Localizable|Copy" is looked up as text("Copy", QString()),
// "AboutWindow|ShowLicense" as text("ShowLicense", "AboutWindow").
QString englishWording(const CatalogueText& text)
{
    return sda::LocalizedText::text(text.source,
                                    text.context == QLatin1String(kDefaultContext) ? QString() : text.context);
}

class AppCatalogue : public testing::Test {
protected:
    // The sources are read again for each test. If that fails, the fatal assertion keeps
    // GoogleTest from running the test body on an incomplete catalogue.
    void SetUp() override { ASSERT_TRUE(m_catalogue.addFolder(appSources())); }
    CatalogueTexts m_catalogue;
};

// Added to the failure messages, so that whoever adds or changes a text sees how to bring the
// catalogues up to date.
const char* const kUpdateHint = "run: cmake --build build --target sldc-catalogue-update";

TEST_F(AppCatalogue, EveryLanguageHoldsEveryText)
{
    const std::vector<CatalogueText> texts = m_catalogue.texts();
    // Without this check and the next, an empty list would let the loops below pass without having
    // compared anything.
    ASSERT_FALSE(texts.empty());
    ASSERT_FALSE(catalogueFiles().isEmpty());
    for (const QString& path : catalogueFiles()) {
        QString error;
        const std::optional<TsCatalogue> ts = TsCatalogue::read(path, &error);
        // A file that cannot be read ends the whole test, because the pointer use below needs a
        // value.
        ASSERT_TRUE(ts) << qPrintable(error);
        for (const CatalogueText& text : texts) {
            // The lookup takes context and source together, as the same source may stand in
            // several contexts. A message that is absent and one that is there but not current
            // both fail, and the message names the places where the text is used.
            const TsMessage* m = ts->find(text.context, text.source);
            EXPECT_TRUE(m && m->isCurrent()) << qPrintable(QDir(appSources()).relativeFilePath(path)) << " lacks \""
                                             << qPrintable(text.source) << "\" of " << qPrintable(text.context) << " ("
                                             << qPrintable(text.locations.join(", ")) << "); " << kUpdateHint;
        }
    }
}

// Checks three things in turn: each text has a finished English wording that agrees with the code,
// the file holds the same texts in the same order as the sources, and writing it again gives the
// same bytes.
TEST_F(AppCatalogue, EnglishIsTheWordingTheWindowsShow)
{
    const QString path = appSources() + "/ui/translations/slimdoc-davodid_en.ts";
    const std::optional<TsCatalogue> en = TsCatalogue::read(path);
    ASSERT_TRUE(en);
    EXPECT_EQ(en->language, "en");
    const std::vector<CatalogueText> texts = m_catalogue.texts();
    QStringList expected, held;
    for (const CatalogueText& text : texts) {
        expected << text.context + "|" + text.source;
        const TsMessage* m = en->find(text.context, text.source);
        // A missing message is passed over here to avoid a null pointer; it still fails the test,
        // because the lists compared after the loop then differ.
        if (!m)
            continue;
        // In a .ts file the type marks a translation as unfinished, vanished or obsolete, so a
        // finished one has none.
        EXPECT_TRUE(m->type.isEmpty() && !m->translation.isEmpty()) << qPrintable(text.source);
        // The code's own wording, where it has one; a key that is its own text may read otherwise
        // in English ("NO" reads "No").
        const QString wording = englishWording(text);
        // A wording equal to its key says nothing about the English text, so only a differing one
        // is compared.
        if (wording != text.source) {
            EXPECT_EQ(m->translation, wording) << qPrintable(text.source) << "; " << kUpdateHint;
        }
    }
    for (const TsMessage& m : en->messages)
        held << m.context + "|" + m.source;
    // This also catches what the loop cannot: entries that no source uses any more, and entries
    // out of order.
    EXPECT_EQ(held, expected) << kUpdateHint;
    // And it is written exactly as the update writes it.
    QFile committed(path);
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    // The rewritten copy goes to a temporary folder, so the test leaves the source tree as it is.
    QTemporaryDir dir;
    const QString rewritten = dir.filePath("slimdoc-davodid_en.ts");
    ASSERT_TRUE(en->write(rewritten));
    QFile again(rewritten);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Both files are opened without the text flag, so line endings count as well.
    EXPECT_EQ(again.readAll(), committed.readAll());
}

// The calls whose key is an expression; the texts they can receive are marked with
// QT_TRANSLATE_NOOP where they are written. A new one belongs here once its texts are marked.
TEST_F(AppCatalogue, ExpressionKeysAreOnlyTheMarkedOnes)
{
    // The comparison is ordered, so a new row goes where its file path and its place in the file
    // put it. The line is 0 in each row while real lines count from 1, so the test relies on
    // equality leaving the line out, and moving code within a file does not upset it. In the first
    // five rows the key is a literal and the table is a variable: either argument can keep a call
    // from being resolved.
    const std::vector<UnresolvedCall> expected = {
        {"ui/alerts/Alerts.cpp", 0, "localized(\"Trying to add too many files\", table)"},
        {"ui/alerts/Alerts.cpp", 0, "localized(\"FilesCountLimitInformative\", table)"},
        {"ui/alerts/Alerts.cpp", 0, "localized(\"Continue\", table)"},
        {"ui/alerts/Alerts.cpp", 0, "localized(\"Cancel\", table)"},
        {"ui/alerts/Alerts.cpp", 0, "localized(\"OK\", table)"},
        {"ui/details/ViewDetailsParser.cpp", 0, "LocalizedText::text(\"DataKey_\" + name, QString(), name)"},
        {"ui/details/ViewDetailsParser.cpp", 0, "LocalizedText::text(key)"},
        {"ui/help/LocalizedText.cpp", 0,
         "localized(utf8.constData(), table.isEmpty() ? nullptr : tableName.constData())"},
        {"ui/profiles/FilePreferencesWindowController.cpp", 0, "LocalizedText::text(QString::fromUtf8(key))"},
        {"ui/profiles/ManageProfilesWindowController.cpp", 0, "LocalizedText::text(QString::fromUtf8(key))"},
        {"ui/profiles/ManageProfilesWindowController.cpp", 0, "localized(key)"},
        {"ui/profiles/OptimizationProfileEditor.cpp", 0, "LocalizedText::text(QString::fromUtf8(key))"},
        {"ui/profiles/OptimizationProfileEditor.cpp", 0, "localized(role.titleKey)"},
        {"ui/views/OutputFilesView.cpp", 0, "localized(titles[section], \"OutputFilesView\")"},
    };
    std::vector<UnresolvedCall> calls = m_catalogue.unresolvedCalls();
    // Gathers the calls as readable text for the failure message, from which a new row can be
    // copied.
    QStringList listed;
    for (const UnresolvedCall& call : calls)
        listed << call.file + ": " + call.expression;
    EXPECT_EQ(calls, expected) << qPrintable(listed.join("\n"));
}

} // namespace
