/*
 * Rejects an empty text with a fixed prompt, whatever mRequiredMessage holds; spaces alone count
 * as text.
 */
#include "ui/common/validators/nonemptyvalidator.h"

NonEmptyValidator::NonEmptyValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State NonEmptyValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return rejectInput(Intermediate, tr("This field must not be empty."));
    return acceptInput();
}
