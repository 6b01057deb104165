/*
 * Shows a message with Yes and No, or with a single button once setOkOnly() has been called.
 * Whether the No button is still in the button box tells the two forms apart, and showEvent()
 * relies on that together with the banner's kind to choose the button marks.
 */
#include "ui/common/dialogs/messagedialog.h"

#include "arch/Logger.h"
#include "ui/common/dialogs/buttonmark.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/dialogs/smalldialogframe.h"
#include "ui_messagedialog.h"

#include <QPushButton>

MessageDialog::MessageDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::MessageDialog>())
{
    prepareSmallDialog(this);
    ui->setupUi(new QWidget(this));
    mFrame = frameSmallDialog(this, parent, title, text, {ui->message, ui->MessageSection, ui->buttonsGroup});

    // The pointers are kept because the box can no longer look up No after setOkOnly() has removed
    // it.
    mYesButton = ui->buttons->button(QDialogButtonBox::Yes);
    mNoButton = ui->buttons->button(QDialogButtonBox::No);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(mYesButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(mNoButton, &QPushButton::clicked, this, &QDialog::reject);
    // Return answers No unless the user moves to Yes, so a hasty key press confirms nothing.
    mNoButton->setDefault(true);
    buttonmark::mark(mYesButton, buttonmark::Meaning::None);
    buttonmark::mark(mNoButton, buttonmark::Meaning::None);
}

MessageDialog::~MessageDialog() = default;

// Callers set the banner's kind after construction: the marks are chosen when the dialog shows.
void MessageDialog::showEvent(QShowEvent* event)
{
    // A notice has no No button in the box and stays unmarked even under an alert or fatal banner.
    const bool question = ui->buttons->buttons().contains(mNoButton);
    const bool destructive = question && mFrame->mBanner->mKind != DialogBanner::Kind::Normal;
    buttonmark::mark(mYesButton, destructive ? buttonmark::Meaning::Destructive : buttonmark::Meaning::None);
    buttonmark::mark(mNoButton, destructive ? buttonmark::Meaning::Safe : buttonmark::Meaning::None);
    QDialog::showEvent(event);
}

void MessageDialog::setOkOnly()
{
    // The box shows every button it holds whenever it lays them out again (a style change on a
    // theme switch does that), so No leaves the box and stays a hidden child of the dialog.
    ui->buttons->removeButton(mNoButton);
    // removeButton() leaves the button without a parent; the dialog takes it back so that it is
    // deleted with the dialog and mNoButton stays valid.
    mNoButton->setParent(this);
    mNoButton->hide();
    mNoButton->setDefault(false);
    mYesButton->setText(tr("OK"));
    mYesButton->setDefault(true);
}

void MessageDialog::setButtonText(int button, const QString& text)
{
    // Uses the stored pointers, so renaming Yes after setOkOnly() changes the OK text, while
    // renaming No changes a hidden button.
    if (button != QDialogButtonBox::Yes && button != QDialogButtonBox::No) {
        LOG_WARNING("MessageDialog has no button %d (it has Yes and No only); requested text '%s' ignored", button,
                    text.toUtf8().constData());
        return;
    }
    (button == QDialogButtonBox::Yes ? mYesButton : mNoButton)->setText(text);
}

QString MessageDialog::confirmationText(int count, const QString& noun, const QString& participle,
                                        const QString& question)
{
    // One arg() call with all values fills the placeholders in a single pass, so a "%1" inside the
    // noun or question stays as text. No plural is passed on, so the noun must be one that takes a
    // plain "s".
    return QStringLiteral("<p>%1 %2 %3 %4.</p><p>%5</p>")
        .arg(QString::number(count), pluralize(count, noun, QString()), tr("will be"), participle,
             question.isEmpty() ? tr("Continue?") : question);
}

QString pluralize(qsizetype count, const QString& singular, const QString& plural)
{
    if (count == 0 || count == 1)
        return singular;
    // For a count of 2, "entry" with "entries" gives "entries", and "item" with an empty plural
    // gives "items".
    return plural.isEmpty() ? singular + QLatin1Char('s') : plural;
}
