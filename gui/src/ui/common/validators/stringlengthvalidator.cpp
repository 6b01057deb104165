/*
 * Checks the text against mMaxLength and leaves an empty one to the base's rule for required
 * fields.
 */
#include "ui/common/validators/stringlengthvalidator.h"

StringLengthValidator::StringLengthValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State StringLengthValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return requiredFieldState();
    // With a limit of 5, five units pass and six are rejected.
    if (mMaxLength != -1 && input.size() > mMaxLength)
        return rejectInput(Intermediate, QStringLiteral("The value must consist of fewer than %1 characters.").arg(mMaxLength));
    return acceptInput();
}
