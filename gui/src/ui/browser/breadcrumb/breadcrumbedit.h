#pragma once

#include <QLineEdit>

// The breadcrumb bar's path editor: Return or Enter confirms, losing the focus gives up.
class BreadCrumbEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void focusOut();
    void confirmed(QString text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
