#pragma once

#include <QObject>

// Reports when the watched object gains or loses focus. It is the watched object's child and
// event filter, so it lives and dies with it.
class FocusWatcher : public QObject {
    Q_OBJECT
public:
    explicit FocusWatcher(QObject* watched);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void focusChanged(bool hasFocus);
};
