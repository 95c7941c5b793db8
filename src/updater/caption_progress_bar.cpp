// A progress bar with its own caption.
#include "updater/caption_progress_bar.h"

CaptionProgressBar::CaptionProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void CaptionProgressBar::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}
