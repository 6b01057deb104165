/*
 * Requires exactly one backslash with at least one permitted character on each side, and tolerates
 * trailing whitespace.
 */
#include "ui/common/validators/netshareusernamevalidator.h"

#include <QRegularExpression>

NetshareUsernameValidator::NetshareUsernameValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State NetshareUsernameValidator::validate(QString& input, int&) const
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^(?:[^<>:\"\/\\|?*&])+\\(?:[^<>:\"\/\\|?*&])+(?:\s)*$)re"));
    if (pattern.match(input).hasMatch())
        return acceptInput();
    // Intermediate keeps an unfinished "corp\" in the field until the user part is typed.
    return rejectInput(Intermediate, tr(R"(Netshare username should contain domain prefix in "domain\user" format.)"));
}
