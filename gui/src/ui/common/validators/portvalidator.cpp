#include "ui/common/validators/portvalidator.h"

namespace {
constexpr int kMaxPort = 65535;
}

PortValidator::PortValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State PortValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return requiredFieldState();
    bool isNumber = false;
    const int port = input.toInt(&isNumber);
    if (!isNumber)
        return rejectInput(Invalid, QStringLiteral("Use only digits '0'-'9'"));
    if (port == 0 && mAllowZero)
        return acceptInput();
    const QString rangeMessage = QStringLiteral("Port must be within the range %1-65535 (inclusive) %2")
                                     .arg(mMinimum)
                                     .arg(mAllowZero ? QStringLiteral("or zero") : QString());
    if (port < mMinimum)
        return rejectInput(Intermediate, rangeMessage);
    if (port > kMaxPort)
        return rejectInput(Invalid, rangeMessage);
    return acceptInput();
}
