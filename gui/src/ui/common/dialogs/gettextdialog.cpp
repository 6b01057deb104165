/*
 * Combines a generated text form with a reason line under the field and puts both into the small
 * dialog frame. Two signals drive it: the validator's rejected() fills the reason line, and the
 * field's textChanged() updates OK and clears a reason that no longer applies.
 */
#include "ui/common/dialogs/gettextdialog.h"

#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/dialogs/smalldialogframe.h"
#include "ui/common/validators/validator.h"
#include "ui_gettextdialog.h"
#include "widgets/src/apptheme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

GetTextDialog::GetTextDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::GetTextDialog>())
{
    prepareSmallDialog(this);
    ui->setupUi(new QWidget(this));
    mReasonLabel = new QLabel(ui->TextEntrySection);
    mReasonLabel->setObjectName(QStringLiteral("reasonLabel"));
    mReasonLabel->setWordWrap(true);
    mReasonLabel->setProperty("compactStyle", true);
    mReasonLabel->setContentsMargins(0, 4, 0, 0);
    // The line is kept while empty: the dialog is sized once, and a reason must not squeeze it.
    mReasonLabel->setMinimumHeight(mReasonLabel->fontMetrics().height() + 4);
    AppTheme::applyStyleSheet(mReasonLabel, QStringLiteral("QLabel { color: $STATUS_ERROR; }"));
    ui->TextEntrySection->layout()->addWidget(mReasonLabel);
    mFrame = frameSmallDialog(this, parent, title, text, {ui->message, ui->TextEntrySection, ui->buttonsGroup});
    ui->textEdit->setFocus();

    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->textEdit, &QLineEdit::textChanged, this, &GetTextDialog::updateOkButton);
    // Return in the text field then triggers OK, but only while OK is enabled.
    ok->setDefault(true);
}

GetTextDialog::~GetTextDialog() = default;

void GetTextDialog::setValidator(Validator* validator)
{
    // A refused paste or keystroke leaves the text as it was; the reason is all the user sees.
    connect(validator, &Validator::rejected, mReasonLabel, &QLabel::setText);
    ui->textEdit->setValidator(validator);
    // Installing a validator does not emit textChanged(), so the text already present has to be
    // judged here.
    updateOkButton();
}

void GetTextDialog::updateOkButton()
{
    // A field with neither validator nor input mask accepts everything, including empty text.
    const bool acceptable = ui->textEdit->hasAcceptableInput();
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(acceptable);
    // A refused keystroke leaves the text unchanged and emits no textChanged(), so its reason
    // stays readable until the next real edit. It also stays while the text is non-empty but still
    // incomplete.
    if (acceptable || ui->textEdit->text().isEmpty())
        mReasonLabel->clear();
}
