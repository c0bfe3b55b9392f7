/*
 * Turns an AlertSpec into a message box and reports the answer as an index into the spec's
 * buttons. Both ways of showing share makeBox, which records the buttons in order, and indexOf,
 * which maps the clicked one back. The modal way waits and returns the index; the sheet way
 * returns at once and passes it to a callback.
 */
#include "alerts/AlertPresenter.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <memory>

#include "alerts/WindowUtils.h"
#include "widgets/SystemImage.h"

namespace sda {

namespace {

// Not owned; null selects the built-in presenter.
AlertPresenter* g_current = nullptr;

QMessageBox* makeBox(const AlertSpec& alert, QWidget* parent, std::vector<QAbstractButton*>& buttons)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(alert.style == AlertSpec::Critical        ? QMessageBox::Critical
                 : alert.style == AlertSpec::Informational ? QMessageBox::Information
                                                           : QMessageBox::Warning);
    // An icon name that yields no pixmap leaves the style's standard icon in place.
    if (!alert.iconName.isEmpty()) {
        const QPixmap pixmap = SystemImage::pixmap(alert.iconName, 48);
        if (!pixmap.isNull())
            box->setIconPixmap(pixmap);
    }
    box->setText(alert.message);
    if (!alert.informative.isEmpty())
        box->setInformativeText(alert.informative);
    // A spec without buttons still gets one, so front() below is valid and its answer is 0.
    QStringList titles = alert.buttons.isEmpty() ? QStringList{"OK"} : alert.buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // The platform may arrange buttons by role, so answers come from this vector and not from
        // the position on screen.
        QAbstractButton* b = box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.push_back(b);
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    if (alert.accessory) {
        // The accessory gets a new last row across the full width; the layout makes it a child of
        // the box, which then deletes it.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addWidget(alert.accessory, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

// A null or unknown button gives -1.
int indexOf(const std::vector<QAbstractButton*>& buttons, QAbstractButton* clicked)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked)
            return static_cast<int>(i);
    return -1;
}

} // namespace

AlertPresenter& AlertPresenter::current()
{
    static MessageBoxAlertPresenter real;
    return g_current ? *g_current : real;
}

void AlertPresenter::setCurrent(AlertPresenter* presenter)
{
    g_current = presenter;
}

int MessageBoxAlertPresenter::runModal(const AlertSpec& alert, QWidget* reference)
{
    std::vector<QAbstractButton*> buttons;
    // The parent may be destroyed while exec() runs and take the box with it; the guarded pointer
    // then turns null and the answer is -1.
    QPointer<QMessageBox> box = makeBox(alert, reference, buttons);
    // The box must survive its closing, because the clicked button is read afterwards; it is
    // deleted by hand below.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowModality(Qt::ApplicationModal);
    if (reference) {
        box->adjustSize();
        centerWindowOn(box, reference);
    }
    box->exec();
    int answer = box ? indexOf(buttons, box->clickedButton()) : -1;
    delete box;
    return answer;
}

void MessageBoxAlertPresenter::beginSheet(const AlertSpec& alert, QWidget* window, std::function<void(int)> done)
{
    // Shared with the handler, since this function returns long before the user answers.
    auto buttons = std::make_shared<std::vector<QAbstractButton*>>();
    QMessageBox* box = makeBox(alert, window, *buttons);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // With the box as context, the callback does not run if the box is destroyed before it
    // finishes.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done](int) {
        if (done)
            done(indexOf(*buttons, box->clickedButton()));
    });
    box->open();
}

} // namespace sda
