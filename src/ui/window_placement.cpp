// The first size and position of a window.
#include "ui/window_placement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace WindowPlacement {

namespace {

// Room kept for the window manager's frame and title bar, which a window not yet shown does
// not know.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 48;

class FirstShow : public QObject
{
public:
    explicit FirstShow(QWidget *window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            window->removeEventFilter(this);
            placeOnScreen(window);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void placeOnFirstShow(QWidget *window)
{
    if (window)
        new FirstShow(window);
}

void placeOnScreen(QWidget *window, QWidget *owner)
{
    if (!window)
        return;
    if (!owner && window->parentWidget())
        owner = window->parentWidget()->window();
    QScreen *screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize room(qMax(1, area.width() - FrameWidth), qMax(1, area.height() - FrameHeight));
    QSize size = window->size();
    if (window->minimumWidth() <= room.width() && window->minimumHeight() <= room.height())
        size = size.boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QSize outer = size + QSize(FrameWidth, FrameHeight);
    QRect placed(QPoint(0, 0), outer);
    // Over the owner when the owner is on this screen and shown; else in the middle of the area.
    const bool overOwner = owner && owner->isVisible() && owner->screen() == screen;
    placed.moveCenter(overOwner ? owner->frameGeometry().center() : area.center());
    const int x = qMax(area.left(), qMin(placed.left(), area.right() + 1 - outer.width()));
    const int y = qMax(area.top(), qMin(placed.top(), area.bottom() + 1 - outer.height()));
    window->move(x, y);
}

} // namespace WindowPlacement
