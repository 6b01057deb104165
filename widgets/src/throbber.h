#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QTimer>

class QLabel;

namespace zx {

// A busy animation that is not a widget: a timer steps through preloaded frames and announces
// each; whoever shows it puts the pixmap on screen.
class Throbber : public QObject {
    Q_OBJECT
public:
    Throbber(int frameSetId, QObject* parent);

    void attachLabel(QLabel* label);
    bool isPlaying() const { return mPlaying; }

public slots:
    void play();
    void stop();

signals:
    void signalImageChanged(const QPixmap& pix);

protected slots:
    void privSlotOnTimeout();

private:
    void advance();

    QList<QPixmap> mFrames;
    QPixmap mIdle;
    int mInterval = 0;
    QTimer mTimer;
    int mFrameIndex = 0;
    bool mPlaying = false;
};

} // namespace zx
