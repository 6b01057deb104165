#pragma once

#include <QWidget>

class DecoratedLineEdit;
class QAction;
class QLabel;
class QLineEdit;
class Validator;

// A text field with a check or error mark at its right end and a one-line hint under it. The
// attached validator's accepted signal brings back the standing hint and the check mark; its
// rejected signal shows the reason as a warning with the error mark.
class ValidatedLineEditWidget : public QWidget {
    Q_OBJECT

public:
    explicit ValidatedLineEditWidget(QWidget* parent = nullptr);

    // The validator is not owned. It is run once at once, so that the mark and the hint are
    // right before the user types.
    void setValidator(Validator* validator);
    // Kind 1 shows the hint as a warning, any other kind as information.
    void setHint(const QString& text, int kind);
    // Turns the field into a secret field with a reveal button, optionally with a copy button.
    // Call it once.
    void setSecret(bool withCopyButton);
    void setSecretRevealed(bool revealed);

    QLineEdit* lineEdit() const;

private:
    void showHint(const QString& text, int kind);
    void onAccepted();
    void onRejected(const QString& reason);
    void copySecret();
    void toggleSecretRevealed();

    DecoratedLineEdit* mLineEdit;
    QLabel* mHintLabel;
    QAction* mRevealAction = nullptr;
    QAction* mCopyAction = nullptr;
    QString mHint;
    int mHintKind = 0;
    bool mAccepted = true;
};
