/*
 * Checks small custom widgets in two ways: their static geometry and colour functions against
 * exact values, then the pixels of a grabbed image where the painting itself matters. The pure
 * geometry cases run without an application object. Cases that build a widget call
 * sldctest::uiApp() first, because a QWidget cannot exist without one. The marker case also resets
 * the shared application state before it builds a ResultView.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPalette>

#include "AppState.h"
#include "UiTestSupport.h"
#include "settings/UserDefaults.h"
#include "views/ResultView.h"
#include "widgets/BorderedTextField.h"
#include "widgets/GradientBackgroundView.h"
#include "widgets/SizeMarkerView.h"

using namespace sda;

namespace {

struct DrawingRectRow {
    const char* label;
    QRectF bounds;
    qreal naturalHeight;
    bool editing;
    QRectF expected;
};

TEST(BorderedTextField, DrawingRectangleIsInsetAndCentred)
{
    // The sides are inset by 4 each, so a width of 50 leaves 42. With offset bounds the shift adds
    // to their top: 24 - 14 = 10, half is 5, and 20 + 5 = 25. Text as high as the field or higher
    // gets no shift, and the height stays that of the bounds.
    const std::vector<DrawingRectRow> rows = {
        // 13 points taller than the text: moved down by 6, half of 13 rounded down.
        {"Taller", QRectF(0, 0, 100, 30), 17, false, QRectF(4, 6, 92, 17)},
        {"Taller, offset", QRectF(10, 20, 50, 24), 14, false, QRectF(14, 25, 42, 14)},
        {"Editing is not centred again", QRectF(0, 0, 100, 30), 17, true, QRectF(4, 0, 92, 30)},
        {"Text as high as the field", QRectF(0, 0, 100, 17), 17, false, QRectF(4, 0, 92, 17)},
        {"Text higher than the field", QRectF(0, 0, 100, 12), 17, false, QRectF(4, 0, 92, 12)},
    };
    for (const DrawingRectRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(BorderedTextField::drawingRectForBounds(row.bounds, row.naturalHeight, row.editing), row.expected);
    }
}

TEST(BorderedTextField, ColoursFollowThePaletteAtOnce)
{
    sldctest::uiApp();
    QPalette light, dark;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setColor(QPalette::WindowText, Qt::black);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Window, QColor(50, 50, 50));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    BorderedTextField field;
    // Going back to light at the end shows that no colour of the dark palette is kept.
    for (const QPalette& palette : {light, dark, light}) {
        field.setPalette(palette);
        EXPECT_EQ(field.layerColors().background, palette.color(QPalette::Base));
        QColor border = palette.color(QPalette::WindowText);
        border.setAlphaF(0.5);
        EXPECT_EQ(field.layerColors().border, border);
    }
    // The painted field shows them: the background inside, the border at the edge, the
    // rounded corner left out.
    field.resize(120, 28);
    field.setPalette(dark);
    const QImage image = field.grab().toImage();
    EXPECT_EQ(image.pixelColor(60, 14), QColor(30, 30, 30));
    // Both the field's fill (30) and the window behind it (50) are below 60, so only a painted
    // border can pass.
    EXPECT_GT(image.pixelColor(60, 0).red(), 60);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(50, 50, 50));
}

TEST(BorderedTextField, FocusRingIsTheRoundedFrame)
{
    const QRectF frame(0, 0, 80, 22);
    const QPainterPath mask = BorderedTextField::focusRingMask(frame);
    EXPECT_EQ(mask.boundingRect(), frame);
    EXPECT_FALSE(mask.contains(QPointF(0.5, 0.5))); // the corner is rounded off
    EXPECT_TRUE(mask.contains(QPointF(40, 11)));
    // A point near the corner on the top edge must be inside, which keeps the rounding small;
    // either of the two is enough.
    EXPECT_TRUE(mask.contains(QPointF(5, 0.5)) || mask.contains(QPointF(5.5, 1)));
}

TEST(GradientBackgroundView, TintedAtTheBottomWhiteAtTheTop)
{
    sldctest::uiApp();
    const QGradientStops stops = GradientBackgroundView::gradientStops();
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0].first, 0.0);
    EXPECT_NEAR(stops[0].second.redF(), 0.9725, 1e-3);
    EXPECT_NEAR(stops[0].second.greenF(), 0.8509, 1e-3);
    EXPECT_NEAR(stops[0].second.blueF(), 0.8078, 1e-3);
    EXPECT_EQ(stops[1].first, 1.0);
    EXPECT_EQ(stops[1].second, QColor(Qt::white));
    // Widget y grows downwards, so starting at y = 100 puts stop 0, the tint, at the bottom.
    const QLinearGradient g = GradientBackgroundView::gradientForBounds(QRectF(0, 0, 40, 100));
    EXPECT_EQ(g.start(), QPointF(0, 100));
    EXPECT_EQ(g.finalStop(), QPointF(0, 0));

    GradientBackgroundView view;
    view.resize(40, 100);
    const QImage image = view.grab().toImage();
    const QColor bottom = image.pixelColor(20, 99), top = image.pixelColor(20, 0), middle = image.pixelColor(20, 50);
    // The tint in bytes: 0.9725 * 255 is about 248, 0.8509 * 255 about 217 and 0.8078 * 255 about
    // 206. The lowest row lies slightly inside the gradient, hence the tolerance.
    EXPECT_NEAR(bottom.red(), 248, 2);
    EXPECT_NEAR(bottom.green(), 217, 3);
    EXPECT_NEAR(bottom.blue(), 206, 3);
    EXPECT_NEAR(top.green(), 255, 2);
    EXPECT_GT(middle.green(), bottom.green());
    EXPECT_LT(middle.green(), top.green());
    // Every column is the same.
    EXPECT_EQ(image.pixelColor(0, 50), image.pixelColor(39, 50));
}

TEST(SizeMarkerView, StaysHiddenAndIsFoundByItsTag)
{
    sldctest::uiApp();
    sldctest::resetAppState();
    EXPECT_EQ(SizeMarkerView::tag(), 82931);
    QWidget parent;
    auto* marker = new SizeMarkerView(&parent);
    EXPECT_EQ(marker->instanceTag(), 82931);
    // With the parent on screen, a marker that gave in to either call below would really become
    // visible.
    parent.show();
    marker->setHidden(false);
    marker->show();
    EXPECT_TRUE(marker->isHidden());
    EXPECT_FALSE(marker->isVisible());
    EXPECT_EQ(SizeMarkerView::findIn(&parent), marker);
    // The result view marks its button strip with one.
    ResultView result(UserDefaults::standard(), ResultView::NormalOptimization);
    SizeMarkerView* inResult = SizeMarkerView::findIn(&result);
    // Stops here on null, since the next line reads the marker's parent.
    ASSERT_NE(inResult, nullptr);
    EXPECT_NE(qobject_cast<GradientBackgroundView*>(inResult->parentWidget()), nullptr);
    EXPECT_EQ(SizeMarkerView::findIn(nullptr), nullptr);
}

} // namespace
