#include "ui/common/validators/portvalidator.h"

namespace {
constexpr int kMaxPort = 65535;

bool allDigits(const QString& input)
{
    for (const QChar c : input) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

PortValidator::PortValidator(QObject* parent)
    : Validator(parent)
{
}

// Text that is no port stays in the field, marked with the reason: taking a keystroke away would
// turn 65536 into 6553 or -1 into 1 and show it as fit.
QValidator::State PortValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return requiredFieldState();
    if (!allDigits(input))
        return rejectInput(Intermediate, QStringLiteral("Use only digits '0'-'9'"));
    // Only digits here; a long run of them is out of range whatever it reads as.
    const qlonglong port = input.size() > 6 ? kMaxPort + 1 : input.toLongLong();
    if (port == 0 && mAllowZero)
        return acceptInput();
    const QString rangeMessage = QStringLiteral("Port must be within the range %1-65535 (inclusive) %2")
                                     .arg(mMinimum)
                                     .arg(mAllowZero ? QStringLiteral("or zero") : QString());
    if (port < mMinimum || port > kMaxPort)
        return rejectInput(Intermediate, rangeMessage);
    return acceptInput();
}
