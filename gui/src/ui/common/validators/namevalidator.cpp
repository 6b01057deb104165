/*
 * Checks emptiness, length and outer whitespace in turn and reports the first rule broken;
 * emptiness comes first because front() and back() need a character.
 */
#include "ui/common/validators/namevalidator.h"

namespace {
constexpr int kMaxNameLength = 253;
}

NameValidator::NameValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State NameValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return requiredFieldState();
    if (input.size() > kMaxNameLength)
        return rejectInput(Intermediate, QStringLiteral("Name may not be longer than %1 characters").arg(kMaxNameLength));
    // Invalid makes the line edit refuse the change; a trailing space is only Intermediate, since
    // another word may follow.
    if (input.front().isSpace())
        return rejectInput(Invalid, QStringLiteral("Name may not begin with whitespace"));
    if (input.back().isSpace())
        return rejectInput(Intermediate, QStringLiteral("Name may not end with whitespace"));
    return acceptInput();
}
