#pragma once

#include <QByteArray>
#include <QLineEdit>

#include <functional>

// A password field that never keeps a stored secret as text: it holds the protected form and
// shows a fixed mask. Typing any key but Enter, Return, Tab, Backtab or Shift drops the stored
// secret and starts a new one, whose plain text lives in the field only while it has the focus.
class PrivateLineEdit : public QLineEdit {
    Q_OBJECT

public:
    // Turns a plain text into its protected form; an empty text gives an empty form.
    using Protector = std::function<QByteArray(const QString&)>;

    explicit PrivateLineEdit(QWidget* parent = nullptr);
    PrivateLineEdit(QWidget* parent, Protector protector);
    ~PrivateLineEdit() override;

    QByteArray encryptedValue() const;
    void setEncryptedValue(const QByteArray& value);
    void clearValue();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextEdited(const QString& text);
    QByteArray protect(const QString& plain) const;
    void holdProtected(const QByteArray& value);

    Protector mProtector;
    QByteArray mProtectedValue;
    bool mHoldingProtected = true;
};
