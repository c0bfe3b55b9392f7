// The catalogue update through the real lupdate: the texts read from the sources reach a language's
// catalogue, which keeps its translations, and its translators see the English wording.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "catalogue/CatalogueTexts.h"
#include "catalogue/TsCatalogue.h"

using namespace sldccatalogue;
using namespace sldctest;

namespace {

// A German catalogue with two translated messages and a French file holding only its language go
// through a single lupdate run, fed by a C++ file generated from a source snippet. Reading both
// catalogues back shows merging on the German side and a first fill on the French side.
TEST(CatalogueUpdate, LupdateMergesTheTextsAndKeepsTranslations)
{
    if (!fileExists(SLDC_LUPDATE_PATH))
        GTEST_SKIP() << SLDC_LUPDATE_PATH << " is missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TsCatalogue german;
    german.language = "de";
    // The snippet below still uses "Optimize" but not "Gone", so one run meets both a text that
    // stays and a text that disappears.
    german.messages = {{"MainView", "Optimize", {}, "Optimieren", {}}, {"MainView", "Gone", {}, "Weg", {}}};
    const QString ts = dir.filePath("slimdoc-davodid_de.ts");
    ASSERT_TRUE(german.write(ts));
    // A new language starts as a file that names it.
    const QString french = dir.filePath("slimdoc-davodid_fr.ts");
    writeFile(french.toStdString(), "<TS language=\"fr\"/>\n");

    CatalogueTexts catalogue;
    // The doubled backslash puts a backslash and an n into the scanned source, as a programmer
    // would type them. The catalogue must hold a real line break instead, which is why the lookup
    // further down uses "Error:\n%@". The call without a context is found under "Localizable".
    catalogue.addSource("MainView.cpp", "void f() { localized(\"Optimize\", \"MainView\"); localized(\"IDS_X\"); "
                                        "localized(\"Error:\\n%@\", \"ResultView\"); }");
    const QString input = dir.filePath("catalogue-texts.cpp");
    QFile out(input);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The callback supplies the English wording. Only IDS_X gets a wording that differs from its
    // source, so it alone is expected to carry an extra comment.
    out.write(CatalogueTexts::lupdateInput(catalogue.texts(), [](const QString&, const QString& source) {
                  return source == "IDS_X" ? QString("View details") : source;
              }).toUtf8());
    // Closing writes out buffered bytes before lupdate, a separate process, opens the file.
    out.close();
    std::string output;
    ASSERT_EQ(runCommand(shellQuote(SLDC_LUPDATE_PATH) + " -silent -locations none " + shellQuote(input.toStdString()) +
                             " -ts " + shellQuote(ts.toStdString()) + " " + shellQuote(french.toStdString()) + " 2>&1",
                         &output),
              0)
        << output;

    const std::optional<TsCatalogue> merged = TsCatalogue::read(ts);
    ASSERT_TRUE(merged);
    const TsMessage* kept = merged->find("MainView", "Optimize");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->translation, "Optimieren");
    EXPECT_TRUE(kept->type.isEmpty());
    const TsMessage* added = merged->find("Localizable", "IDS_X");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->type, "unfinished");
    EXPECT_EQ(added->extraComment, "View details");
    const TsMessage* escaped = merged->find("ResultView", "Error:\n%@");
    ASSERT_TRUE(escaped && escaped->isCurrent());
    EXPECT_TRUE(escaped->extraComment.isEmpty());
    // A text the sources no longer have keeps its translation for a later return.
    const TsMessage* gone = merged->find("MainView", "Gone");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->type, "vanished");
    EXPECT_EQ(gone->translation, "Weg");

    const std::optional<TsCatalogue> started = TsCatalogue::read(french);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->language, "fr");
    // Three texts come from the snippet. "Gone" exists only in the German catalogue and must not
    // spread to another language.
    EXPECT_EQ(started->messages.size(), 3u);
}

} // namespace
