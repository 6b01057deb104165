#pragma once

#include "values/statusmessage.h"

#include <QWidget>

class PlainTextEdit;
class QFrame;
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

    PlainTextEdit* textView() const { return mTextView; }

signals:
    void linkActivated(const QString& link);

private:
    void buildForm();

    QVBoxLayout* mVerticalLayout = nullptr;
    QFrame* mHeaderFrame = nullptr;
    QLabel* mHeaderLabel = nullptr;
    PlainTextEdit* mTextView = nullptr;
};
