#include "widgets/SizeMarkerView.h"

namespace sda {

SizeMarkerView::SizeMarkerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sizeMarker%1").arg(kTag));
    // Takes its place in a layout while hidden, so the layout keeps the marked size.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    QWidget::setVisible(false);
}

SizeMarkerView* SizeMarkerView::findIn(const QWidget* root)
{
    return root ? root->findChild<SizeMarkerView*>() : nullptr;
}

void SizeMarkerView::setVisible(bool)
{
    QWidget::setVisible(false);
}

} // namespace sda
