#pragma once

#include <QPlainTextEdit>

// A read-only text view whose own action links fire on a left press and release on the same link.
class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextEdit(QWidget* parent = nullptr);
    ~PlainTextEdit() override = default;

signals:
    void linkActivated(const QString& link);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString mPressedAnchor;
};
