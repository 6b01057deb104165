/*
 * Leaves the judgement to validateBandwidth() and turns its state into a signal, handing any state
 * but Acceptable back unchanged.
 */
#include "ui/common/validators/ratevalidator.h"

#include "core/values/texts/ratetext.h"

RateValidator::RateValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State RateValidator::validate(QString& input, int&) const
{
    const State state = validateBandwidth(input);
    if (state == Acceptable)
        return acceptInput();
    return rejectInput(state, QStringLiteral("Auto, or a rate in bit/s followed by B, K, M (default), or G."));
}
