/*
 * Builds a modal question whose buttons end exec() with fixed result codes. The form is set up
 * first, then its buttons are marked, and frameSmallDialog() moves the form's parts into the
 * shared frame.
 */
#include "ui/common/dialogs/overwritedialog.h"

#include "ui/common/dialogs/buttonmark.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/dialogs/smalldialogframe.h"
#include "ui_overwritedialog.h"

#include <QPushButton>

OverwriteDialog::OverwriteDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::OverwriteDialog>())
{
    prepareSmallDialog(this);
    // The form goes on a helper widget because the dialog can hold one layout, and
    // frameSmallDialog() installs the frame's.
    ui->setupUi(new QWidget(this));
    // Yes and Yes to All write over the existing item; No and Cancel keep it. Marked before the
    // frame sizes the dialog, so that the dots take their room.
    for (const auto button : {QDialogButtonBox::Yes, QDialogButtonBox::YesToAll})
        buttonmark::mark(ui->buttons->button(button), buttonmark::Meaning::Destructive);
    for (const auto button : {QDialogButtonBox::No, QDialogButtonBox::Cancel})
        buttonmark::mark(ui->buttons->button(button), buttonmark::Meaning::Safe);
    mFrame = frameSmallDialog(this, parent, title, text, {ui->message, ui->MessageSection, ui->buttonsGroup});
    mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    mFrame->mBanner->updateStyle(false);

    const std::pair<QDialogButtonBox::StandardButton, int> answers[] = {
        {QDialogButtonBox::Yes, 1},
        {QDialogButtonBox::YesToAll, 2},
        {QDialogButtonBox::No, 0},
        {QDialogButtonBox::Cancel, 3},
    };
    for (const auto& [button, result] : answers)
        connect(ui->buttons->button(button), &QPushButton::clicked, this, [this, result = result] { done(result); });
    // Zero is also what QDialog::reject() gives, so the banner's close button and Escape end
    // alike.
    connect(mFrame, &ScrollablePropertyWidget::close, this, [this] { done(0); });
    ui->buttons->button(QDialogButtonBox::No)->setDefault(true);
}

// Defined here because unique_ptr needs the complete Ui::OverwriteDialog to delete it.
OverwriteDialog::~OverwriteDialog() = default;
