/*
 * Accepts a text that matches durationPattern(); an empty one passes at once when no prompt is
 * set.
 */
#include "ui/common/validators/durationvalidator.h"

#include "core/values/texts/ratetext.h"

DurationValidator::DurationValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State DurationValidator::validate(QString& input, int&) const
{
    if (input.isEmpty() && mRequiredMessage.isEmpty())
        return acceptInput();
    // Only the matched copy is trimmed, so outer spaces stay in the field.
    if (durationPattern(mUnitRequired).match(input.trimmed()).hasMatch())
        return acceptInput();
    return rejectInput(Intermediate, QStringLiteral("Enter a number followed by m (minutes), h (hours), d (days), or w (weeks)."));
}
