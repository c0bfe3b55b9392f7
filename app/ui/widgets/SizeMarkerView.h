// An invisible marker that layouts place and code finds by its fixed tag; it is never shown.
#pragma once

#include <QWidget>

namespace sda {

class SizeMarkerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTag = 82931;

    explicit SizeMarkerView(QWidget* parent = nullptr);
    static int tag() { return kTag; }
    int instanceTag() const { return kTag; }
    // The first marker below the widget, or none.
    static SizeMarkerView* findIn(const QWidget* root);
    // Showing it changes nothing: it stays hidden.
    void setVisible(bool visible) override;
};

} // namespace sda
