#include "ui/common/dialogs/gettextdialog.h"

#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/dialogs/smalldialogframe.h"
#include "ui_gettextdialog.h"

#include <QPushButton>

GetTextDialog::GetTextDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::GetTextDialog>())
{
    prepareSmallDialog(this);
    ui->setupUi(new QWidget(this));
    mFrame = frameSmallDialog(this, parent, title, text, {ui->message, ui->TextEntrySection, ui->buttonsGroup});
    ui->textEdit->setFocus();

    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->textEdit, &QLineEdit::textChanged, this, &GetTextDialog::updateOkButton);
    ok->setDefault(true);
}

GetTextDialog::~GetTextDialog() = default;

void GetTextDialog::updateOkButton()
{
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(ui->textEdit->hasAcceptableInput());
}
