#pragma once

#include <QLineEdit>

// The console's prompt: the arrow keys walk the history instead of moving the cursor.
class ConsoleCommandLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ConsoleCommandLineEdit(QWidget* parent);

signals:
    void moveHistory(bool up);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
