#include "ui/common/validators/netsharepathvalidator.h"

#include <QRegularExpression>

NetSharePathValidator::NetSharePathValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State NetSharePathValidator::validate(QString& input, int&) const
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^(?:\\)(?:\\[^<>:\"\/\\|?*&]+)+(?:\\)?(?:\s)*$)re"));
    // Too short to judge: let the user go on typing without a complaint.
    if (input.size() < 3)
        return Intermediate;
    if (pattern.match(input).hasMatch())
        return acceptInput();
    return rejectInput(Invalid, tr(R"(Netshare name must start with "\\" and shall not contain following characters (< > : " / \ | ? * &).)"));
}
