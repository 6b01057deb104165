#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class GetTextDialog;
}
class QLabel;
class ScrollablePropertyWidget;
class Validator;

// Asks for one line of text. After exec() gives 1 (OK) the caller reads ui->textEdit.
class GetTextDialog : public QDialog {
    Q_OBJECT

public:
    GetTextDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~GetTextDialog() override;

    // Installs the validator on ui->textEdit (not owned); the reasons it gives for refusing
    // text show under the field.
    void setValidator(Validator* validator);

    // OK is enabled exactly when the text is acceptable to the field's validator. Call it once
    // after installing a validator on ui->textEdit; text changes call it afterwards.
    void updateOkButton();

    std::unique_ptr<Ui::GetTextDialog> ui;
    ScrollablePropertyWidget* mFrame;
    QLabel* mReasonLabel;
};
