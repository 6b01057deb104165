#include "ui/common/privatelineedit.h"

#include "arch/Secret.h"
#include "core/values/privatestring.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

const QString kMask = QStringLiteral("********");

bool keepsStoredSecret(int key)
{
    return key == Qt::Key_Enter || key == Qt::Key_Return || key == Qt::Key_Tab || key == Qt::Key_Backtab
        || key == Qt::Key_Shift;
}

// Overwrites the characters in place; call it once the field no longer shares the text.
void wipe(QString& text)
{
    qv::wipeSecret(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace

PrivateLineEdit::PrivateLineEdit(QWidget* parent)
    : PrivateLineEdit(parent, &PrivateString::encryptQString)
{
}

PrivateLineEdit::PrivateLineEdit(QWidget* parent, Protector protector)
    : QLineEdit(parent)
    , mProtector(std::move(protector))
{
    setEchoMode(QLineEdit::Password);
    setPlaceholderText(QStringLiteral("(password)"));
    setDragEnabled(false);
    connect(this, &QLineEdit::textEdited, this, &PrivateLineEdit::onTextEdited);
}

PrivateLineEdit::~PrivateLineEdit() = default;

QByteArray PrivateLineEdit::encryptedValue() const
{
    if (mHoldingProtected)
        return mProtectedValue;
    return protect(text());
}

void PrivateLineEdit::setEncryptedValue(const QByteArray& value)
{
    if (value.isEmpty()) {
        clearValue();
        return;
    }
    holdProtected(value);
    emit textChanged(displayText());
}

void PrivateLineEdit::clearValue()
{
    mProtectedValue.clear();
    mHoldingProtected = true;
    clear();
}

QByteArray PrivateLineEdit::protect(const QString& plain) const
{
    return plain.isEmpty() ? QByteArray() : mProtector(plain);
}

void PrivateLineEdit::holdProtected(const QByteArray& value)
{
    mProtectedValue = value;
    mHoldingProtected = true;
    setText(kMask);
}

void PrivateLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (mHoldingProtected && !keepsStoredSecret(event->key())) {
        mProtectedValue.clear();
        clear();
        mHoldingProtected = false;
    }
    QLineEdit::keyPressEvent(event);
}

void PrivateLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    selectAll();
}

void PrivateLineEdit::focusOutEvent(QFocusEvent* event)
{
    if (!mHoldingProtected) {
        QString plain = text();
        // One mask character per character typed. Setting the text also drops the field's
        // undo history, so the plain text is left only in the local copy.
        setText(displayText());
        mProtectedValue = protect(plain);
        mHoldingProtected = true;
        wipe(plain);
    }
    QLineEdit::focusOutEvent(event);
}

void PrivateLineEdit::mousePressEvent(QMouseEvent* event)
{
    // A stored secret is not text to place a cursor in or to select.
    if (mHoldingProtected) {
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton)
        selectAll();
    QLineEdit::mousePressEvent(event);
}

void PrivateLineEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (mHoldingProtected) {
        event->ignore();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

// While holding, an edit can only come from a paste or a drop: protect it at once.
void PrivateLineEdit::onTextEdited(const QString& text)
{
    if (!mHoldingProtected)
        return;
    QString plain = text;
    const QByteArray value = protect(plain);
    if (value.isEmpty())
        clearValue();
    else
        holdProtected(value);
    wipe(plain);
    emit textChanged(displayText());
}
