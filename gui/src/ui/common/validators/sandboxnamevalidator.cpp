/*
 * Tests the characters first and looks the name up in mMapping second. A wrong character is
 * Invalid, but a taken name is Intermediate, because further typing can still make it unique.
 */
#include "ui/common/validators/sandboxnamevalidator.h"

#include "apiclient/SandboxMapping.h"

#include <QRegularExpression>

SandboxNameValidator::SandboxNameValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State SandboxNameValidator::validate(QString& input, int&) const
{
    // Also matches an empty text.
    static const QRegularExpression pattern(QStringLiteral(R"(^(?:[0-9A-Za-z_-])*(?:\s)*$)"));
    if (!pattern.match(input).hasMatch())
        return rejectInput(Invalid, tr(R"(Sandbox name can only contain numbers, letters, and "-" or "_" characters.)"));
    if (mMapping != nullptr && mMapping->roots.count(input.toStdString()) > 0)
        return rejectInput(Intermediate, tr("Map name already exists."));
    return acceptInput();
}
