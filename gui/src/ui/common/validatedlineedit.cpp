/*
 * Joins a line edit, its mark and a hint label to a validator. The validator's signals drive the
 * display: onAccepted and onRejected record the state in mAccepted and choose between the standing
 * hint and the reason, and showHint puts the choice on the label. setSecret adds buttons that work
 * on the same line edit, whose echo mode is the only record here of whether the text is revealed.
 */
#include "ui/common/validatedlineedit.h"

#include "ui/common/decoratedlineedit.h"
#include "ui/common/validators/validator.h"
#include "widgets/src/apptheme.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kWarningHint = 1;

// The first rule colours the label by default; the second, more specific one overrides it when the
// label's severity property is "info".
const QString kHintSheet =
    QStringLiteral("QLabel { color: $STATUS_ERROR; } QLabel[severity=\"info\"] { color: $ACCENT_3; }");

QIcon hoverThemedIcon(const QString& path)
{
    QIcon icon = AppTheme::icon(path);
    icon.addFile(path + QStringLiteral("-hover"), QSize(), QIcon::Active, QIcon::Off);
    return icon;
}

} // namespace

ValidatedLineEditWidget::ValidatedLineEditWidget(QWidget* parent)
    : QWidget(parent)
    , mLineEdit(new DecoratedLineEdit(this))
    , mHintLabel(new QLabel(this))
{
    mLineEdit->setDecoration(DecoratedLineEdit::Check);
    // Keeps the text out of the rightmost 36 pixels, where the mark sits.
    mLineEdit->setTextMargins(0, 0, 36, 0);

    mHintLabel->setObjectName(QStringLiteral("hintLabel"));
    mHintLabel->setProperty("compactStyle", true);
    mHintLabel->setProperty("severity", QStringLiteral("warning"));
    AppTheme::applyStyleSheet(mHintLabel, kHintSheet);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(mLineEdit);
    layout->addWidget(mHintLabel);
}

void ValidatedLineEditWidget::setValidator(Validator* validator)
{
    // The signals are connected before the validator is run below, or its first verdict would not
    // reach the hint and the mark. The validator must not be null.
    connect(validator, &Validator::accepted, this, &ValidatedLineEditWidget::onAccepted);
    connect(validator, &Validator::rejected, this, &ValidatedLineEditWidget::onRejected);
    mLineEdit->setValidator(validator);
    connect(validator, &Validator::accepted, mLineEdit, [this] { mLineEdit->setDecoration(DecoratedLineEdit::Check); });
    connect(validator, &Validator::rejected, mLineEdit, [this] { mLineEdit->setDecoration(DecoratedLineEdit::Error); });

    // Changes the validator makes to the copy are dropped.
    QString text = mLineEdit->text();
    int position = 0;
    validator->validate(text, position);
}

void ValidatedLineEditWidget::setHint(const QString& text, int kind)
{
    mHint = text;
    mHintKind = kind;
    // Wrapping is switched on by the first hint that is not empty and stays on.
    if (!text.isEmpty() && !mHintLabel->wordWrap())
        mHintLabel->setWordWrap(true);
    // While the validator rejects, the reason stays; the hint waits for the next acceptance.
    if (mAccepted)
        showHint(mHint, mHintKind);
}

void ValidatedLineEditWidget::onAccepted()
{
    mAccepted = true;
    showHint(mHint, mHintKind);
}

void ValidatedLineEditWidget::onRejected(const QString& reason)
{
    // mHint is left alone here, so that onAccepted can bring the standing hint back.
    mAccepted = false;
    showHint(reason, kWarningHint);
}

void ValidatedLineEditWidget::showHint(const QString& text, int kind)
{
    mHintLabel->setText(text);
    const QString severity = kind == kWarningHint ? QStringLiteral("warning") : QStringLiteral("info");
    // The hint is set again on every verdict, so the re-polish is kept to real changes of
    // severity.
    if (mHintLabel->property("severity").toString() != severity) {
        mHintLabel->setProperty("severity", severity);
        // Re-polish so that the style-sheet rule for the new severity takes effect.
        mHintLabel->style()->unpolish(mHintLabel);
        mHintLabel->style()->polish(mHintLabel);
    }
}

void ValidatedLineEditWidget::setSecret(bool withCopyButton)
{
    Q_ASSERT(mRevealAction == Q_NULLPTR);
    if (withCopyButton) {
        QIcon copyIcon = hoverThemedIcon(QStringLiteral(":zx/svg/copy"));
        copyIcon.addFile(QStringLiteral(":zx/svg/copy-disabled"), QSize(), QIcon::Disabled, QIcon::Off);
        mCopyAction = mLineEdit->addAction(copyIcon, QLineEdit::TrailingPosition);
        mCopyAction->setObjectName(QStringLiteral("copySecretAction"));
        mCopyAction->setToolTip(tr("Copy to the clipboard"));
        // textChanged reports later changes only, so the state for the text already in the field
        // is set here.
        mCopyAction->setEnabled(!mLineEdit->text().isEmpty());
        connect(mCopyAction, &QAction::triggered, this, &ValidatedLineEditWidget::copySecret);
        connect(mLineEdit, &QLineEdit::textChanged, mCopyAction,
                [this](const QString& text) { mCopyAction->setEnabled(!text.isEmpty()); });
    }
    mRevealAction = mLineEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    mRevealAction->setObjectName(QStringLiteral("revealSecretAction"));
    connect(mRevealAction, &QAction::triggered, this, &ValidatedLineEditWidget::toggleSecretRevealed);
    // Comes last because it gives the reveal action, created with an empty icon, its icon and
    // tooltip.
    setSecretRevealed(false);
}

void ValidatedLineEditWidget::setSecretRevealed(bool revealed)
{
    mLineEdit->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    // Before setSecret there is no button to update, and only the echo mode changes.
    if (mRevealAction == nullptr)
        return;
    mRevealAction->setIcon(hoverThemedIcon(revealed ? QStringLiteral(":zx/svg/eye-off") : QStringLiteral(":zx/svg/eye")));
    mRevealAction->setToolTip(revealed ? tr("Hide") : tr("Show"));
}

void ValidatedLineEditWidget::toggleSecretRevealed()
{
    setSecretRevealed(mLineEdit->echoMode() != QLineEdit::Normal);
}

void ValidatedLineEditWidget::copySecret()
{
    // text() returns the real characters in either echo mode, so copying also works while the
    // field is masked.
    const QString text = mLineEdit->text();
    // Copying an empty text would wipe what the clipboard holds.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QToolTip::showText(QCursor::pos(), tr("Copied to the clipboard."), mLineEdit);
}

QLineEdit* ValidatedLineEditWidget::lineEdit() const
{
    return mLineEdit;
}
