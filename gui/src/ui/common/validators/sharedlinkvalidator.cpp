/*
 * Parses the text as a URL and accepts it if the scheme is exact and isLinkUrl() agrees for one of
 * three actions.
 */
#include "ui/common/validators/sharedlinkvalidator.h"

#include "core/values/linkurl.h"

SharedLinkValidator::SharedLinkValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State SharedLinkValidator::validate(QString& input, int&) const
{
    // An empty field emits neither signal.
    if (input.isEmpty())
        return Intermediate;
    const QUrl url(input, QUrl::TolerantMode);
    if (hasExactLinkScheme(input) && (isLinkUrl(url, LinkAction::Download, 0) || isLinkUrl(url, LinkAction::Open, 0)
        || isLinkUrl(url, LinkAction::Connect, 2)))
        return acceptInput();
    return rejectInput(Intermediate, tr("The shared link format is not valid."));
}
