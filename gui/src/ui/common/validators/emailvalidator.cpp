/*
 * Normalises the field first, then checks for an empty text, a duplicate and a wrong form, in that
 * order.
 */
#include "ui/common/validators/emailvalidator.h"

EmailValidator::EmailValidator(QObject* parent)
    : Validator(parent)
    , mPattern(QStringLiteral(R"([a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,})"))
{
}

QValidator::State EmailValidator::validate(QString& input, int&) const
{
    fixup(input);
    if (input.isEmpty())
        return requiredFieldState();
    if (input != mCurrentEmail && mOtherEmails.count(input) > 0)
        return rejectInput(Intermediate, QStringLiteral("Duplicate email"));
    if (mPattern.match(input).hasMatch())
        return acceptInput();
    return rejectInput(Intermediate, QStringLiteral("Email must be in the form <local-part>@<domain>"));
}

void EmailValidator::fixup(QString& input) const
{
    input = input.trimmed().toLower();
}
