#pragma once

#include "core/values/statusmessage.h"

#include <QColor>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

class QLabel;
class QPropertyAnimation;

namespace zx {
class ElidedLabel;
}

// Shared label style sheets for status colours; the theme expands the variables.
extern const char* const kStatusOkStyle;
extern const char* const kStatusWarningStyle;
extern const char* const kStatusErrorStyle;

// The status line: one message at a time, a shown warning or error is not replaced by a less
// important message, and the background fades to the level's colour.
class StatusWidget : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColour READ backgroundColour WRITE setBackgroundColour)
public:
    enum Level { Nothing = 0, Message = 1, Warning = 2, Error = 3 };

    explicit StatusWidget(QWidget* parent = nullptr);

    QColor backgroundColour() const { return mBackgroundColour; }
    void setBackgroundColour(const QColor& colour);

    int level() const { return mLevel; }
    QString messageText() const;
    QString linkLabelText() const;
    // The display time of the shown message, 0 when it stays until cleared.
    int displayTime() const;

    void showStatusMessage(const StatusMessage& message);
    void showStatusWarning(const StatusMessage& message);
    void showStatusError(const StatusMessage& message);
    void applyThemeColours();

    // "black" or "white", whichever reads better on the colour.
    static QString textColourFor(const QColor& background);
    // The colour as the line's background: shaded, where needed, until its text colour reads
    // at 5:1.
    static QColor readableBackground(const QColor& colour);

public slots:
    void showMessage(const QString& text, int displayTimeMs = 0);
    void clearMessage();

signals:
    void linkActivated(const QString& link);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void showText(const QString& text, int displayTimeMs, int defaultTimeMs);
    void updateToolTip(const QString& text);
    void animateBackground(const QColor& target);
    void setTextColourFor(const QColor& background);
    void showAlertLink(const QColor& background);
    void readThemeColours();

    zx::ElidedLabel* mMessageLabel;
    QLabel* mLinkLabel;
    QColor mBackgroundColour;
    QColor mMessageColour;
    QColor mWarningColour;
    QColor mErrorColour;
    QPropertyAnimation* mAnimation;
    QTimer mDisplayTimer;
    QString mLastError;
    StatusMessage mAlert; // the warning or error shown, for its link after a theme switch
    int mLevel = Nothing;
    bool mLabelInBar = false;
};
