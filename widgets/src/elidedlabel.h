#pragma once

#include <QLabel>

namespace zx {

// A label that shows its text elided to its width and the full text as tooltip. Callers run
// updateElidedText() after every setText().
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void updateElidedText();
    void setElideMode(Qt::TextElideMode mode) { mElideMode = mode; }
    Qt::TextElideMode elideMode() const { return mElideMode; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setTextQuietly(const QString& text);

    QString mElidedText;
    Qt::TextElideMode mElideMode = Qt::ElideMiddle;
    QSize mSizeHint;
};

} // namespace zx
