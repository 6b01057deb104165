#include "ui/common/validators/commaseparatedpathandextensionsvalidator.h"

#include <QRegularExpression>

CommaSeparatedPathAndExtensionsValidator::CommaSeparatedPathAndExtensionsValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State CommaSeparatedPathAndExtensionsValidator::validate(QString& input, int&) const
{
    static const QRegularExpression pattern(QStringLiteral(
        R"re(^$|^[*][\./][*a-zA-Z0-9\-\_]?[*a-zA-Z0-9\-\_\./]+(,\s*[*][\./][*a-zA-Z0-9\-\_]?[*a-zA-Z0-9\-\_\./]+)*$)re"));
    if (pattern.match(input).hasMatch())
        return acceptInput();
    return rejectInput(Intermediate, tr("must contains comma separated folder name or path i.e. */folder1, */p1/p2/folder2, */file.txt, *.PNG"));
}
