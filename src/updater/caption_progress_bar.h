// A progress bar that draws a caption of its own over the bar instead of a percentage.
#pragma once

#include <QProgressBar>

class CaptionProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit CaptionProgressBar(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    QString text() const override { return m_caption; }

private:
    QString m_caption;
};
