#include "ui/common/validators/validator.h"

Validator::Validator(QObject* parent)
    : QValidator(parent)
{
}

// QValidator::validate() is const, but reporting the outcome changes no state of ours.
QValidator::State Validator::acceptInput() const
{
    emit const_cast<Validator*>(this)->accepted();
    return Acceptable;
}

QValidator::State Validator::rejectInput(State state, const QString& reason) const
{
    emit const_cast<Validator*>(this)->rejected(reason);
    return state;
}

QValidator::State Validator::requiredFieldState() const
{
    if (mRequiredMessage.isEmpty())
        return acceptInput();
    return rejectInput(Acceptable, mRequiredMessage);
}
