#include "ui/common/privatelineedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A readable stand-in for the credential protector.
QByteArray fakeProtect(const QString& text)
{
    return text.isEmpty() ? QByteArray() : "P:" + text.toUtf8();
}

const QByteArray kStored = "stored-blob";

class PrivateLineEditTest : public ::testing::Test {
protected:
    PrivateLineEditTest()
    {
        auto* layout = new QVBoxLayout(&mWindow);
        mEdit = new PrivateLineEdit(&mWindow, fakeProtect);
        mOther = new QLineEdit(&mWindow);
        layout->addWidget(mEdit);
        layout->addWidget(mOther);
    }

    void focusIn() { sendFocus(QEvent::FocusIn); }
    void focusOut() { sendFocus(QEvent::FocusOut); }

    void sendFocus(QEvent::Type type)
    {
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(mEdit, &event);
    }

    QWidget mWindow;
    PrivateLineEdit* mEdit;
    QLineEdit* mOther;
};

TEST_F(PrivateLineEditTest, StoredSecretShowsTheMask)
{
    QSignalSpy changes(mEdit, &QLineEdit::textChanged);
    mEdit->setEncryptedValue(kStored);
    EXPECT_EQ(mEdit->text(), "********");
    EXPECT_EQ(mEdit->encryptedValue(), kStored);
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last().at(0).toString(), mEdit->displayText());
    EXPECT_EQ(mEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(mEdit->placeholderText(), "(password)");

    mEdit->setEncryptedValue(QByteArray());
    EXPECT_TRUE(mEdit->text().isEmpty());
    EXPECT_TRUE(mEdit->encryptedValue().isEmpty());
}

TEST_F(PrivateLineEditTest, NavigationKeysKeepTheStoredSecret)
{
    mEdit->setEncryptedValue(kStored);
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier},
                                         {Qt::Key_Enter, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier},
                                         {Qt::Key_Shift, Qt::NoModifier}}) {
        QTest::keyClick(mEdit, key, modifiers);
        EXPECT_EQ(mEdit->encryptedValue(), kStored) << key;
    }
    focusIn();
    focusOut();
    EXPECT_EQ(mEdit->encryptedValue(), kStored);
    EXPECT_EQ(mEdit->text(), "********");
}

TEST_F(PrivateLineEditTest, AnyOtherKeyStartsANewSecret)
{
    mEdit->setEncryptedValue(kStored);
    QTest::keyClick(mEdit, Qt::Key_A);
    EXPECT_EQ(mEdit->text(), "a");
    EXPECT_EQ(mEdit->encryptedValue(), "P:a");

    mEdit->setEncryptedValue(kStored);
    QTest::keyClick(mEdit, Qt::Key_Backspace);
    EXPECT_TRUE(mEdit->text().isEmpty());
    EXPECT_TRUE(mEdit->encryptedValue().isEmpty());
    focusOut();
    EXPECT_TRUE(mEdit->encryptedValue().isEmpty()) << "a dropped secret left empty stays empty";

    mEdit->setEncryptedValue(kStored);
    QTest::keyClick(mEdit, Qt::Key_Control);
    EXPECT_TRUE(mEdit->encryptedValue().isEmpty());
}

TEST_F(PrivateLineEditTest, LeavingTheFieldProtectsTheTypedSecret)
{
    focusIn();
    QTest::keyClicks(mEdit, "secret");
    EXPECT_EQ(mEdit->encryptedValue(), "P:secret");
    focusOut();
    EXPECT_EQ(mEdit->encryptedValue(), "P:secret");
    EXPECT_EQ(mEdit->text().size(), 6);
    EXPECT_FALSE(mEdit->text().contains("secret"));
    EXPECT_FALSE(mEdit->isUndoAvailable()) << "the undo history would hold the plain text";
}

TEST_F(PrivateLineEditTest, PasteOverAStoredSecretIsProtectedAtOnce)
{
    mEdit->setEncryptedValue(kStored);
    focusIn();
    EXPECT_EQ(mEdit->selectedText(), "********");
    QGuiApplication::clipboard()->setText("pasted");
    mEdit->paste();
    EXPECT_EQ(mEdit->encryptedValue(), "P:pasted");
    EXPECT_EQ(mEdit->text(), "********");
    focusOut();
    EXPECT_EQ(mEdit->encryptedValue(), "P:pasted");
}

TEST_F(PrivateLineEditTest, ClicksDoNotPlaceACursorInAStoredSecret)
{
    mWindow.show();
    mEdit->setEncryptedValue(kStored);
    mEdit->setCursorPosition(8);
    QTest::mouseClick(mEdit, Qt::LeftButton, {}, QPoint(3, mEdit->height() / 2));
    EXPECT_EQ(mEdit->cursorPosition(), 8);
    EXPECT_EQ(mEdit->encryptedValue(), kStored);

    mEdit->clearValue();
    QTest::keyClicks(mEdit, "abc");
    QTest::mouseClick(mEdit, Qt::LeftButton, {}, QPoint(3, mEdit->height() / 2));
    EXPECT_EQ(mEdit->cursorPosition(), 0) << "a new secret is ordinary text";
}

} // namespace
