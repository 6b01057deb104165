#pragma once

#include <QString>
#include <QValidator>

// Base of the field validators. validate() returns the state that governs what the line edit
// lets the user type, and reports by signal whether the field is currently fit: an empty field
// may be Acceptable for typing and still be rejected with a prompt.
class Validator : public QValidator {
    Q_OBJECT

public:
    explicit Validator(QObject* parent = nullptr);

    // Prompt for a field that must be filled in; empty when the field is optional.
    QString mRequiredMessage;

signals:
    void accepted();
    void rejected(const QString& reason);

protected:
    // Each returns the given state after emitting the matching signal.
    State acceptInput() const;
    State rejectInput(State state, const QString& reason) const;
    // The rule for an empty input: Acceptable, rejected with the prompt when one is set.
    State requiredFieldState() const;
};
