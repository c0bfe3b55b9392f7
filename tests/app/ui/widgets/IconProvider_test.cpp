// The icons of the file lists: the theme's icon of the type at the size the row shows, types
// that share the theme's generic icon told apart by their label, and the icon drawn whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QPainter>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "widgets/CellGeometry.h"
#include "widgets/IconProvider.h"
#include "widgets/ImageAndTextDelegate.h"
#include "widgets/ImageAndTextValue.h"

using namespace sda;
using namespace sldctest;

namespace {

// The bounding box of the pixels that are not transparent.
QRect opaqueBox(const QImage& image)
{
    QRect box;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

class IconProviderTest : public ::testing::Test {
protected:
    QString file(const char* name) { return writeTypedFile(dir.file(name), 200); }
    UiApp app;
    ScratchDir dir;
    IconProvider provider;
};

class IconSizes : public IconProviderTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(IconSizes, AreTheSideTheRowShows)
{
    const QString path = file(GetParam());
    for (int side : {int(imageCellSide(32)), int(imageCellSide(44))}) {
        const QImage icon = provider.imageForPath(path, side);
        ASSERT_FALSE(icon.isNull()) << GetParam();
        EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(side, side)) << GetParam();
        // Not a small picture in the corner of a large square.
        EXPECT_GE(opaqueBox(icon).height(), side * 3 / 4) << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Types, IconSizes,
                         ::testing::Values("report.docx", "report.pdf", "slides.pptx", "sheet.xlsx", "photo.jpg",
                                           "old.doc"),
                         [](const auto& info) { return QString(info.param).replace('.', '_').toStdString(); });

TEST_F(IconProviderTest, TypesThatShareAGenericIconStillLookApart)
{
    const QStringList names = {"a.docx", "a.pdf", "a.pptx", "a.xlsx", "a.doc"};
    std::vector<QImage> icons;
    for (const QString& name : names)
        icons.push_back(provider.imageForPath(file(name.toUtf8().constData()), 22));
    for (size_t i = 0; i < icons.size(); ++i)
        for (size_t j = i + 1; j < icons.size(); ++j)
            EXPECT_NE(icons[i], icons[j]) << names[int(i)].toStdString() << " and " << names[int(j)].toStdString();
}

TEST_F(IconProviderTest, TheThemesOwnIconOfTheTypeIsShownAsItIs)
{
    // A theme with an icon of the PDF type only: a green square.
    const QString themes = QString::fromStdString(dir.file("icons"));
    const QString folder = themes + "/sldc-test/22x22/mimetypes";
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile((themes + "/sldc-test/index.theme").toStdString(),
              "[Icon Theme]\nName=sldc-test\nDirectories=22x22/mimetypes\n\n"
              "[22x22/mimetypes]\nSize=22\nType=Fixed\nContext=MimeTypes\n");
    QImage green(22, 22, QImage::Format_ARGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(folder + "/application-pdf.png"));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths(QStringList{themes} + searchPaths);
    QIcon::setThemeName("sldc-test");

    const QImage pdf = provider.imageForPath(file("a.pdf"), 22).convertToFormat(QImage::Format_ARGB32);
    // The generic icon of a type the theme lacks is still labelled.
    const QImage docx = provider.imageForPath(file("a.docx"), 22);
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(searchPaths);

    ASSERT_EQ(pdf.size(), QSize(22, 22));
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            ASSERT_EQ(pdf.pixel(x, y), green.pixel(x, y)) << x << "," << y;
    EXPECT_FALSE(docx.isNull());
}

TEST_F(IconProviderTest, NoPathOrNoKnownTypeGivesNoIcon)
{
    EXPECT_TRUE(provider.imageForPath(QString(), 22).isNull());
    EXPECT_TRUE(provider.imageForPath(QString::fromStdString(dir.file("gone-without-extension")), 22).isNull());
    EXPECT_TRUE(provider.imageForPath(file("a.pdf"), 0).isNull());
}

TEST_F(IconProviderTest, AnInputRowDrawsItsIconWhole)
{
    ImageAndTextDelegate cell;
    QImage red(22, 22, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage canvas(300, 32, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        cell.paintValue(&p, QRectF(0, 0, 300, 32), ImageAndTextValue::make(red, QString()), QFont(), QPalette(), false);
    }
    // In the 42-point strip, inset by 5: the whole 22 x 22 icon, centred across the strip.
    EXPECT_EQ(opaqueBox(canvas), QRect(10, 5, 22, 22));
}

} // namespace
