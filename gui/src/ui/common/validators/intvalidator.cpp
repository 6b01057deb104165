/*
 * Wraps a QIntValidator and turns its state into the accepted or rejected signal.
 */
#include "ui/common/validators/intvalidator.h"

#include <QIntValidator>

#include <limits>

IntValidator::IntValidator(QObject* parent)
    : Validator(parent)
    , mInner(new QIntValidator(0, std::numeric_limits<int>::max(), this))
    , mBottom(mInner->bottom())
    , mTop(mInner->top())
{
}

QValidator::State IntValidator::validate(QString& input, int& pos) const
{
    // QIntValidator calls an empty text Intermediate, so an optional field has to be let through
    // before it is asked.
    if (input.isEmpty() && mRequiredMessage.isEmpty())
        return acceptInput();
    const State state = mInner->validate(input, pos);
    if (state == Acceptable)
        return acceptInput();
    return rejectInput(state, QStringLiteral("The value must be between %1 and %2").arg(mBottom).arg(mTop));
}
