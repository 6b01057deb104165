/*
 * Drives the message, overwrite and text-entry dialogs as a user would and checks the result
 * codes, button texts, button dots and name validation, along with the helpers that word questions
 * and plurals. Most answers go through one path: a table of actions is run by checkAnswers, which
 * opens a new dialog for each entry, queues the action and compares what exec() returns. Widgets
 * are looked up by object name, so renaming one in a form breaks the lookups here. The logging
 * test swaps the process-wide log settings and has to put them back.
 */
#include "arch/Logger.h"
#include "ui/common/dialogs/buttonmark.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/gettextdialog.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/overwritedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/validators/filenamevalidator.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the dialog and lets the user do one thing once it is up.
int answer(QDialog& dialog, const std::function<void()>& action)
{
    // The zero timer is queued before exec() starts its event loop and fires inside it. The action
    // has to close the dialog, or exec() does not return and the test hangs.
    QTimer::singleShot(0, &dialog, action);
    return dialog.exec();
}

void press(QDialog& dialog, Qt::Key key)
{
    // The key goes to the widget holding the focus, as a real key press would, and to the dialog
    // itself when no child has it.
    QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
    QTest::keyClick(target, key);
}

// The form's widgets, by their object names.
QPushButton* button(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    // The result is null when the box has no such button, which the renaming test relies on for
    // Cancel.
    return dialog.findChild<QDialogButtonBox*>("buttons")->button(which);
}

QLabel* messageLabel(QDialog& dialog)
{
    return dialog.findChild<QLabel*>("message");
}

QLineEdit* textEdit(QDialog& dialog)
{
    return dialog.findChild<QLineEdit*>("textEdit");
}

QToolButton* closeButton(ScrollablePropertyWidget* frame)
{
    // Takes the first tool button found in the banner, so a second one placed there could be
    // picked instead of the close button.
    return frame->mBanner->findChild<QToolButton*>();
}

// One way of answering a dialog and the result it should give.
struct Answer {
    const char* name;
    std::function<void(QDialog&)> act;
    int result;
};

template <typename Dialog>
void checkAnswers(const std::vector<Answer>& answers)
{
    for (const Answer& a : answers) {
        // A new dialog per entry keeps one answer's result and focus from reaching the next. The
        // lambda may hold references because exec() has returned before they go out of scope.
        Dialog dialog("Title", "<p>Text</p>");
        EXPECT_EQ(answer(dialog, [&] { a.act(dialog); }), a.result) << a.name;
    }
}

std::function<void(QDialog&)> click(QDialogButtonBox::StandardButton which)
{
    return [which](QDialog& dialog) { button(dialog, which)->click(); };
}

template <typename Dialog>
std::function<void(QDialog&)> closeBanner()
{
    // mFrame is a member of the concrete dialog, hence the cast. The template argument must be the
    // same type that checkAnswers creates, since static_cast does not check it.
    return [](QDialog& dialog) { closeButton(static_cast<Dialog&>(dialog).mFrame)->click(); };
}

std::function<void(QDialog&)> key(Qt::Key k)
{
    return [k](QDialog& dialog) { press(dialog, k); };
}

TEST(MessageDialogTest, Answers)
{
    // Return gives 0, the same as No, Escape and the banner's close button. Only a deliberate Yes
    // gives 1.
    checkAnswers<MessageDialog>({
        {"Return", key(Qt::Key_Return), 0},
        {"Escape", key(Qt::Key_Escape), 0},
        {"Yes", click(QDialogButtonBox::Yes), 1},
        {"No", click(QDialogButtonBox::No), 0},
        {"banner close", closeBanner<MessageDialog>(), 0},
    });
}

TEST(MessageDialogTest, OkOnlyAnswersOkOnReturn)
{
    MessageDialog dialog("Notice", "<p>Done.</p>");
    // No is fetched first because setOkOnly takes it out of the button box and a later lookup
    // would not find it. The pointer is still used below to check that the button is neither
    // default nor visible.
    QPushButton* no = button(dialog, QDialogButtonBox::No);
    dialog.setOkOnly();
    QPushButton* yes = button(dialog, QDialogButtonBox::Yes);
    EXPECT_EQ(yes->text(), "OK");
    EXPECT_TRUE(yes->isDefault());
    EXPECT_FALSE(no->isDefault());
    EXPECT_EQ(answer(dialog, [&] {
                  // A theme switch restyles the dialog while it is open.
                  dialog.setStyleSheet("QPushButton { color: red; }");
                  EXPECT_FALSE(no->isVisible());
                  press(dialog, Qt::Key_Return);
              }),
              1);
}

TEST(MessageDialogTest, FormTextAndFrame)
{
    MessageDialog dialog("Delete Items", "<p>Sure?</p>");
    EXPECT_EQ(messageLabel(dialog)->text(), "<p>Sure?</p>");
    EXPECT_EQ(messageLabel(dialog)->styleSheet(), "min-width: 350px;");
    EXPECT_EQ(dialog.mFrame->mBanner->title(), "Delete Items");
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.isModal());
    // The dialog's own layout is the frame's main layout, so the banner and the content share one
    // layout.
    EXPECT_EQ(dialog.layout(), static_cast<QLayout*>(dialog.mFrame->mMainLayout));
    EXPECT_EQ(dialog.mFrame->mBanner->mKind, DialogBanner::Kind::Normal);
}

// The log callback is a plain function pointer and can capture nothing, so the lines are gathered
// in this global. Clear it before each use.
std::vector<std::string> sLoggedLines;

void collectLine(void*, int, const char* line)
{
    // Copies the text into a string, so the line need not outlive the callback.
    sLoggedLines.emplace_back(line);
}

TEST(MessageDialogTest, RenamesYesAndNoOnly)
{
    MessageDialog dialog("Delete Items", "<p>Sure?</p>");
    dialog.setButtonText(QDialogButtonBox::Yes, "Delete Items");
    dialog.setButtonText(QDialogButtonBox::No, "Keep Items");
    EXPECT_EQ(button(dialog, QDialogButtonBox::Yes)->text(), "Delete Items");

    // Log settings are shared by the whole process. They are restored before the first ASSERT,
    // because a failed ASSERT leaves the test at once and would leave the collector installed for
    // later tests.
    const LogSettings saved = logSettings();
    LogSettings settings = saved;
    settings.callback = collectLine;
    settings.stream = nullptr;
    settings.mask |= LogLevel::Warning;
    installLogSettings(settings);
    sLoggedLines.clear();
    dialog.setButtonText(QDialogButtonBox::Cancel, "Stop");
    installLogSettings(saved);

    ASSERT_EQ(sLoggedLines.size(), 1u);
    const std::string expected = "MessageDialog has no button " + std::to_string(QDialogButtonBox::Cancel)
                               + " (it has Yes and No only); requested text 'Stop' ignored";
    // Searches within the line instead of comparing all of it, so a prefix added by the logger
    // does not matter.
    EXPECT_NE(sLoggedLines[0].find(expected), std::string::npos) << sLoggedLines[0];
    EXPECT_EQ(button(dialog, QDialogButtonBox::Yes)->text(), "Delete Items");
    EXPECT_EQ(button(dialog, QDialogButtonBox::No)->text(), "Keep Items");
    // The refused call must not add a Cancel button either.
    EXPECT_EQ(button(dialog, QDialogButtonBox::Cancel), nullptr);
}

// The dot a button wears, by the hue of its centre: red for destroying, green for keeping.
QString dotColour(QPushButton* b)
{
    // No icon and an icon with a transparent centre both count as no dot. Pixel (8, 8) is the
    // middle of a 16 pixel icon, and any visible centre that is not more red than green is
    // reported as green, grey included.
    if (b->icon().isNull())
        return QStringLiteral("none");
    const QColor centre = b->icon().pixmap(16).toImage().pixelColor(8, 8);
    if (centre.alpha() == 0)
        return QStringLiteral("none");
    return centre.red() > centre.green() ? QStringLiteral("red") : QStringLiteral("green");
}

TEST(MessageDialogTest, DotsFollowWhatTheAnswerDoes)
{
    using Kind = DialogBanner::Kind;
    struct Case {
        const char* what;
        Kind kind;
        bool okOnly;
        const char* yes;
        const char* no;
    };
    const Case cases[] = {
        {"deletion question", Kind::Alert, false, "red", "green"},
        {"fatal question", Kind::Fatal, false, "red", "green"},
        {"plain question", Kind::Normal, false, "none", "none"},
        {"alert notice", Kind::Alert, true, "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageDialog dialog("Delete Items", "<p>2 items will be deleted.</p>");
        // The kind is set after construction but before the dialog opens. The colours are
        // therefore read while it is open, when the dots must match the final kind.
        dialog.mFrame->mBanner->mKind = c.kind;
        if (c.okOnly)
            dialog.setOkOnly();
        QString yes;
        QString no;
        answer(dialog, [&] {
            yes = dotColour(button(dialog, QDialogButtonBox::Yes));
            // After setOkOnly, No has left the box.
            no = c.okOnly ? QStringLiteral("none") : dotColour(button(dialog, QDialogButtonBox::No));
            // Ends the dialog; its result is not looked at in this test.
            dialog.reject();
        });
        EXPECT_EQ(yes.toStdString(), c.yes);
        EXPECT_EQ(no.toStdString(), c.no);
    }
}

TEST(OverwriteDialogTest, OverwritingAnswersWearTheDestructiveDot)
{
    // Unlike the message dialog above, these dots are read without opening the dialog, so they
    // must be in place once the constructor is done.
    OverwriteDialog dialog("Overwrite", "clip.mov exists in target folder. Overwrite?");
    EXPECT_EQ(dotColour(button(dialog, QDialogButtonBox::Yes)), "red");
    EXPECT_EQ(dotColour(button(dialog, QDialogButtonBox::YesToAll)), "red");
    EXPECT_EQ(dotColour(button(dialog, QDialogButtonBox::No)), "green");
    EXPECT_EQ(dotColour(button(dialog, QDialogButtonBox::Cancel)), "green");
}

TEST(OverwriteDialogTest, Answers)
{
    // The results are 0 for No, 1 for Yes, 2 for Yes to All and 3 for Cancel. Escape and the
    // banner's close button count as No, not as Cancel.
    checkAnswers<OverwriteDialog>({
        {"Return", key(Qt::Key_Return), 0},
        {"Escape", key(Qt::Key_Escape), 0},
        {"Yes", click(QDialogButtonBox::Yes), 1},
        {"Yes to All", click(QDialogButtonBox::YesToAll), 2},
        {"No", click(QDialogButtonBox::No), 0},
        {"Cancel", click(QDialogButtonBox::Cancel), 3},
        {"banner close", closeBanner<OverwriteDialog>(), 0},
    });
    OverwriteDialog dialog("Overwrite", "<p>a.txt exists.</p>");
    EXPECT_EQ(dialog.mFrame->mBanner->mKind, DialogBanner::Kind::Alert);
}

TEST(GetTextDialogTest, Answers)
{
    // Here Return accepts with 1, unlike in the two question dialogs, where it gives 0.
    checkAnswers<GetTextDialog>({
        {"Return", key(Qt::Key_Return), 1},
        {"Escape", key(Qt::Key_Escape), 0},
        {"OK", click(QDialogButtonBox::Ok), 1},
        {"Cancel", click(QDialogButtonBox::Cancel), 0},
        {"banner close", closeBanner<GetTextDialog>(), 0},
    });
}

TEST(GetTextDialogTest, TypedTextIsReadAfterOk)
{
    GetTextDialog dialog("New Folder", "<p>Name of the new folder:</p>");
    EXPECT_EQ(answer(dialog,
                     [&] {
                         // The field has the focus as soon as the dialog opens, so typing needs no
                         // click first.
                         EXPECT_EQ(dialog.focusWidget(), textEdit(dialog));
                         QTest::keyClicks(textEdit(dialog), "photos");
                         press(dialog, Qt::Key_Return);
                     }),
              1);
    // The dialog object outlives exec(), so the text can still be read after it has closed.
    EXPECT_EQ(textEdit(dialog)->text(), "photos");
}

TEST(GetTextDialogTest, OkFollowsTheValidator)
{
    GetTextDialog dialog("New Folder", "<p>Name:</p>");
    QPushButton* ok = button(dialog, QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled()) << "without a validator even the empty text will do";

    FileNameValidator validator;
    textEdit(dialog)->setValidator(&validator);
    // Setting the validator straight on the line edit changes no text, so the button has to be
    // updated by hand. The later setText calls update it on their own.
    dialog.updateOkButton();
    EXPECT_FALSE(ok->isEnabled());
    textEdit(dialog)->setText(".");
    EXPECT_FALSE(ok->isEnabled());
    textEdit(dialog)->setText("photos");
    EXPECT_TRUE(ok->isEnabled());
}

// A refused paste leaves the field as it was: the reason under it is what the user sees.
TEST(GetTextDialogTest, RefusedNamesSayWhy)
{
    GetTextDialog dialog("New Folder", "<p>Name:</p>");
    // The dialog owns the validator as its parent and deletes it.
    dialog.setValidator(new FileNameValidator(&dialog));
    dialog.show();
    auto* reason = dialog.findChild<QLabel*>("reasonLabel");
    ASSERT_NE(reason, nullptr);
    // An empty name is not acceptable, yet no reason is shown before the user has tried anything.
    EXPECT_TRUE(reason->text().isEmpty());

    QGuiApplication::clipboard()->setText("raw/footage");
    textEdit(dialog)->paste();
    EXPECT_EQ(textEdit(dialog)->text(), "");
    EXPECT_EQ(reason->text(), "Invalid character");
    QGuiApplication::clipboard()->setText(QString("bell") + QChar(7));
    textEdit(dialog)->paste();
    EXPECT_EQ(reason->text(), "Invalid character");

    QTest::keyClicks(textEdit(dialog), "photos");
    EXPECT_TRUE(reason->text().isEmpty());
    EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());
    // A typed slash, as a pasted one: refused, and said so.
    QTest::keyClicks(textEdit(dialog), "/");
    // The slash is dropped and the field still holds a valid name, so OK stays enabled while the
    // reason explains the refusal.
    EXPECT_EQ(textEdit(dialog)->text(), "photos");
    EXPECT_EQ(reason->text(), "Invalid character");
    EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());

    // setText is not filtered by the validator, so the long name does stay in the field. It is
    // 10000 bytes in UTF-8 against a limit of 255, and OK goes off.
    textEdit(dialog)->setText(QString(10000, QLatin1Char('n')));
    EXPECT_EQ(reason->text(), "Name may not be longer than 255 bytes");
    EXPECT_FALSE(button(dialog, QDialogButtonBox::Ok)->isEnabled());
}

TEST(ConfirmationText, Sentences)
{
    EXPECT_EQ(MessageDialog::confirmationText(1, "item", "deleted", ""), "<p>1 item will be deleted.</p><p>Continue?</p>");
    // Zero takes the singular form, as one does; -2 below takes the plural. An empty closing
    // question becomes "Continue?".
    EXPECT_EQ(MessageDialog::confirmationText(0, "item", "deleted", ""), "<p>0 item will be deleted.</p><p>Continue?</p>");
    EXPECT_EQ(MessageDialog::confirmationText(3, "active transfer", "discarded", "Quit now?"),
              "<p>3 active transfers will be discarded.</p><p>Quit now?</p>");
    EXPECT_EQ(MessageDialog::confirmationText(-2, "item", "deleted", ""), "<p>-2 items will be deleted.</p><p>Continue?</p>");
    // Percent markers in the arguments must come out as they went in. Chained QString::arg calls
    // would take them for placeholders and fill them.
    EXPECT_EQ(MessageDialog::confirmationText(2, "%1 item", "%2", "%3?"), "<p>2 %1 items will be %2.</p><p>%3?</p>");
}

TEST(Pluralize, Table)
{
    // Only 0 and 1 give the singular; negative counts are plural. With an empty plural an s is
    // added to the singular, otherwise the given word is used, as for children.
    const struct {
        qsizetype count;
        const char* singular;
        const char* plural;
        const char* expected;
    } cases[] = {
        {0, "Delete Item", "", "Delete Item"},
        {1, "Delete Item", "", "Delete Item"},
        {2, "Delete Item", "", "Delete Items"},
        {2, "child", "children", "children"},
        {1, "child", "children", "child"},
        {-1, "item", "", "items"},
        {-1, "child", "children", "children"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pluralize(c.count, c.singular, c.plural), c.expected) << c.count << ' ' << c.singular;
}

} // namespace
