/*
 * Checks the whole text against one regular expression; an empty field passes too.
 */
#include "ui/common/validators/commaseparatedextensionsvalidator.h"

#include <QRegularExpression>

CommaSeparatedExtensionsValidator::CommaSeparatedExtensionsValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State CommaSeparatedExtensionsValidator::validate(QString& input, int&) const
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^$|^[*]\.[*a-zA-Z0-9\-\_]+(,\s*[*]\.[a-zA-Z0-9\-\_]+)*$)re"));
    if (pattern.match(input).hasMatch())
        return acceptInput();
    // Intermediate rather than Invalid lets typing continue: "*." on the way to "*.png" does not
    // match yet.
    return rejectInput(Intermediate, tr("must contains comma separated extensions name, i.e. *.png"));
}
