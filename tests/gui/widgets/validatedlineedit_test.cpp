/*
 * Drives a line edit widget with a validator, a hint label, a validity mark and optional buttons
 * for secrets, and reads the result back from its child widgets. Typing or setting a validator
 * runs the validation, which decides both the mark and whether the hint label shows the reason or
 * the standing hint. The fixture supplies a new widget and a configured validator to each test,
 * but a test has to attach the validator itself.
 */
#include "ui/common/decoratedlineedit.h"
#include "ui/common/validatedlineedit.h"
#include "ui/common/validators/stringlengthvalidator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

namespace {

class ValidatedLineEditTest : public ::testing::Test {
protected:
    ValidatedLineEditTest()
    {
        mValidator.mMaxLength = 5;
        mValidator.mRequiredMessage = "Enter a location name.";
    }

    // The cast is unchecked and relies on the widget creating its line edit as a
    // DecoratedLineEdit.
    DecoratedLineEdit* edit() { return static_cast<DecoratedLineEdit*>(mWidget.lineEdit()); }
    QLabel* hint() { return mWidget.findChild<QLabel*>("hintLabel"); }
    QString severity() { return hint()->property("severity").toString(); }
    // Finds a button's action by object name and returns null when it was not created, which the
    // secret tests use to tell the two modes apart.
    QAction* action(const char* name) { return edit()->findChild<QAction*>(name); }

    ValidatedLineEditWidget mWidget;
    StringLengthValidator mValidator;
};

TEST_F(ValidatedLineEditTest, RequiredFieldShowsItsPromptAtOnce)
{
    // Without a validator even the empty field carries the check mark.
    EXPECT_EQ(edit()->decoration(), DecoratedLineEdit::Check);
    mWidget.setValidator(&mValidator);
    EXPECT_EQ(edit()->decoration(), DecoratedLineEdit::Error);
    EXPECT_EQ(hint()->text(), "Enter a location name.");
    EXPECT_EQ(severity(), "warning");

    QTest::keyClicks(edit(), "abc");
    EXPECT_EQ(edit()->decoration(), DecoratedLineEdit::Check);
    EXPECT_TRUE(hint()->text().isEmpty());
}

TEST_F(ValidatedLineEditTest, StandingHintWaitsWhileTheFieldIsRejected)
{
    mWidget.setValidator(&mValidator);
    // Kind 0 is styled as info and kind 1 as warning. The hint is kept while the rejection reason
    // occupies the label and appears once the text is accepted.
    mWidget.setHint("Shown in the list", 0);
    EXPECT_EQ(hint()->text(), "Enter a location name.");
    QTest::keyClicks(edit(), "abc");
    EXPECT_EQ(hint()->text(), "Shown in the list");
    EXPECT_EQ(severity(), "info");
    EXPECT_TRUE(hint()->wordWrap());

    QTest::keyClicks(edit(), "def"); // the sixth character is too many
    EXPECT_EQ(hint()->text(), "The value must consist of fewer than 5 characters.");
    EXPECT_EQ(severity(), "warning");
    EXPECT_EQ(edit()->decoration(), DecoratedLineEdit::Error);
}

TEST_F(ValidatedLineEditTest, HintKindSwitchesTheStyle)
{
    mWidget.setHint("Careful", 1);
    EXPECT_EQ(hint()->text(), "Careful");
    EXPECT_EQ(severity(), "warning");
    mWidget.setHint("Fine", 0);
    EXPECT_EQ(severity(), "info");
}

TEST_F(ValidatedLineEditTest, RevealButtonToggles)
{
    // The argument chooses whether a copy button is added; the field is masked and gets its reveal
    // button either way.
    mWidget.setSecret(false);
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(action("copySecretAction"), nullptr);
    QAction* reveal = action("revealSecretAction");
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->toolTip(), "Show");
    reveal->trigger();
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(reveal->toolTip(), "Hide");
    reveal->trigger();
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(reveal->toolTip(), "Show");
}

TEST_F(ValidatedLineEditTest, CopyButtonFollowsTheText)
{
    mWidget.setSecret(true);
    QAction* copy = action("copySecretAction");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    QGuiApplication::clipboard()->setText("before");
    // Triggering a disabled action does nothing, so the clipboard must keep its earlier text.
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    QTest::keyClicks(edit(), "s");
    EXPECT_TRUE(copy->isEnabled());
    QTest::keyClicks(edit(), "3cret");
    // The real text is copied although the field is still masked.
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "s3cret");
}

TEST_F(ValidatedLineEditTest, MarkMovesLeftOfTheTrailingButtons)
{
    mWidget.resize(300, 60);
    mWidget.show();
    const QRect plain = edit()->markRect();
    // The 24 pixel mark begins 33 pixels from the right edge, which leaves a gap of 9, and starts
    // 4 pixels above the top of the field.
    EXPECT_EQ(plain, QRect(edit()->width() - 33, -4, 24, 24));

    mWidget.setSecret(true);
    edit()->setText("secret");
    // Pending layout and resize events have to run before the positions are read.
    QApplication::processEvents();
    const QRect mark = edit()->markRect();
    EXPECT_LT(mark.left(), plain.left());
    int trailingButtons = 0;
    for (QWidget* child : edit()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && child->x() > edit()->width() / 2) {
            ++trailingButtons;
            // QRect::right() is the last pixel inside the mark, so a mark that ends directly
            // beside a button still passes.
            EXPECT_LT(mark.right(), child->x()) << "the mark covers a button";
        }
    }
    // Without this count the loop would also pass when it found no button at all.
    EXPECT_EQ(trailingButtons, 2); // reveal and copy
}

} // namespace
