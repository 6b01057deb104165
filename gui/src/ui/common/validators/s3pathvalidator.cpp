/*
 * Accepts an empty text or one that starts with "/"; anything else is Invalid, which a line edit
 * refuses.
 */
#include "ui/common/validators/s3pathvalidator.h"

S3PathValidator::S3PathValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State S3PathValidator::validate(QString& input, int&) const
{
    if (input.isEmpty() || input.startsWith(QLatin1Char('/')))
        return acceptInput();
    return rejectInput(Invalid, tr(R"(S3 path must be absolute path starting with "/".)"));
}
