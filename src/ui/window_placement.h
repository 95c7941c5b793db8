// The first size and position of a window: on the screen it opens on, whole, over its owner.
#pragma once

class QWidget;

namespace WindowPlacement {

// Sizes and moves a top-level window before it is first shown: it opens on its owner's screen
// (else the screen under the mouse, else the primary screen), no larger than that screen's
// available area, centred over its owner (or the screen) and moved so that it lies whole
// inside the area. owner defaults to the window the widget's parent belongs to.
void placeOnScreen(QWidget *window, QWidget *owner = nullptr);

// placeOnScreen at the window's first show, when its size and its owner's place are final.
void placeOnFirstShow(QWidget *window);

} // namespace WindowPlacement
