/*
 * Screens the characters for a colon, a slash or anything beyond ASCII, then leaves emptiness,
 * length and outer whitespace to NameValidator::validate().
 */
#include "ui/common/validators/hostnamevalidator.h"

HostNameValidator::HostNameValidator(QObject* parent)
    : NameValidator(parent)
{
}

// Every text stays in the field: the reason tells what to change.
QValidator::State HostNameValidator::validate(QString& input, int& pos) const
{
    for (const QChar c : input) {
        if (c == QLatin1Char(':'))
            return rejectInput(Intermediate, QStringLiteral("Enter the port number in the Port field, not after the address"));
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return rejectInput(Intermediate, QStringLiteral("Enter only the host name or IP address, without a path"));
        if (c.unicode() > 0x7f)
            return rejectInput(Intermediate, QStringLiteral("Host names may use only ASCII characters (letters, digits, '-' and '.')"));
    }
    return NameValidator::validate(input, pos);
}
