#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class MessageDialog;
}
class QPushButton;
class ScrollablePropertyWidget;

// The application's confirmation box and notice: a question with Yes and No, or a single OK.
// exec() gives 1 for Yes (OK) and 0 for No, the banner's close button and Escape.
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    MessageDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~MessageDialog() override;

    // A single OK: Yes reads "OK" and is the default; No is hidden (and leaves ui->buttons).
    void setOkOnly();
    // Only Yes and No can be renamed; any other button is logged and ignored.
    void setButtonText(int button, const QString& text);

    // "<p>3 items will be deleted.</p><p>Continue?</p>"; an empty question asks "Continue?".
    static QString confirmationText(int count, const QString& noun, const QString& participle,
                                    const QString& question);

    std::unique_ptr<Ui::MessageDialog> ui;
    ScrollablePropertyWidget* mFrame;

protected:
    // A question under an alert or fatal banner marks Yes as the destructive answer and No as
    // the safe one; a plain question and a notice carry no marks.
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* mYesButton;
    QPushButton* mNoButton;
};

// The singular for a count of 0 or 1; otherwise the plural, or the singular with an "s" when
// no plural is given. Negative counts take the plural.
QString pluralize(qsizetype count, const QString& singular, const QString& plural);
