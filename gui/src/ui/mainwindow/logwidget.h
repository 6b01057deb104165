#pragma once

#include "core/values/statusmessage.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QTextFormat>
#include <QTimer>
#include <QWidget>

#include <deque>

class PlainTextEdit;
class QFrame;
class QTextCursor;
class QLabel;
class QVBoxLayout;

// The "Log" page: a time-stamped line for every status message, warning, error and notification
// of the application, with the messages' links.
class LogWidget : public QWidget {
    Q_OBJECT
public:
    enum Kind { Notification = 0, Message = 1, Warning = 2, Error = 3 };

    // The view keeps this many lines and drops the oldest, so memory stays bounded.
    static constexpr int kMaximumLines = 20000;

    explicit LogWidget(QWidget* parent = nullptr);
    ~LogWidget() override = default;

    void logNotification(const StatusMessage& msg);
    void logMessage(const StatusMessage& msg);
    void logWarning(const StatusMessage& msg);
    void logError(const StatusMessage& msg);
    void appendMessage(int kind, const StatusMessage& msg);

    // Appends the lines that arrived since the last pass of the event loop.
    void flushPendingLines();

    PlainTextEdit* textView() const { return mTextView; }

signals:
    void linkActivated(const QString& link);

protected:
    void changeEvent(QEvent* event) override;

private:
    // One line waiting for the next pass of the event loop.
    struct PendingLine {
        QString style; // the paragraph's style, coloured when the line was logged
        QString text;  // time stamp and message, simplified
        StatusMessage message;
    };
    // What the rich text of a line with a given style makes of it, read once from Qt's own
    // import of that text: lines are then written straight into the document.
    struct LineFormats {
        QTextBlockFormat block;
        QTextCharFormat text;
        QTextCharFormat link;
    };

    void buildForm();
    QString timeStamp();
    void makeRoomFor(int lines);
    void insertLine(QTextCursor& cursor, const PendingLine& line);
    const LineFormats& formatsFor(const QString& style);
    static QString lineHtml(const PendingLine& line);
    void recolourLinks();

    QVBoxLayout* mVerticalLayout = nullptr;
    QFrame* mHeaderFrame = nullptr;
    QLabel* mHeaderLabel = nullptr;
    PlainTextEdit* mTextView = nullptr;
    // Lines are appended once per pass of the event loop: one insertion for many messages.
    std::deque<PendingLine> mPendingLines;
    QHash<QString, LineFormats> mLineFormats;
    // The link colour the cached formats and the shown links were made with.
    QColor mLinkColour;
    QTimer mFlushTimer;
    qint64 mStampSecond = -1;
    bool mStampClock24 = false;
    QString mStampText;
};
