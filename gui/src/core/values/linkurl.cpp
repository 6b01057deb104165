/*
 * Recognises, checks and builds the application's links, and turns URLs into text fit for display.
 * A link's path selects its action and its query may carry a token. isLinkUrl combines scheme,
 * action and query checks on a parsed URL, while hasExactLinkScheme works on the raw text.
 */
#include "core/values/linkurl.h"

#include "arch/Redaction.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

const QString kLinkScheme = QStringLiteral("velmorant");

const QRegularExpression& linkTokenExpression()
{
    // Three groups of letters joined by dots or hyphens, in either case: "ABCDEF-GHIJ-KLMNOP"
    // matches. The expression is built once, on first use.
    static const QRegularExpression expression(
        QStringLiteral("^[A-Z]{6,9}[\\.\\-][A-Z]{4,6}[\\.\\-][A-Z]{6,9}$"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

LinkAction linkAction(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    // The whole path must match, so "/connect/" is Unknown.
    if (path == QLatin1String("/connect"))
        return LinkAction::Connect;
    if (path == QLatin1String("/download"))
        return LinkAction::Download;
    if (path == QLatin1String("/open"))
        return LinkAction::Open;
    return LinkAction::Unknown;
}

QString linkToken(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("token"));
}

bool hasValidLinkToken(const QUrl& url)
{
    const auto items = QUrlQuery(url).queryItems();
    // A second item is refused even if it is another token, so the value read below is the only
    // one.
    if (items.size() != 1 || items.first().first != QLatin1String("token"))
        return false;
    return linkTokenExpression().match(linkToken(url)).hasMatch();
}

bool hasExactLinkScheme(const QString& text)
{
    return text.startsWith(kLinkScheme + QLatin1Char(':'), Qt::CaseSensitive);
}

bool isLinkUrl(const QUrl& url, LinkAction action, int check)
{
    if (!url.isValid() || url.scheme() != kLinkScheme || linkAction(url) != action)
        return false;
    if (check == 0)
        return hasValidLinkToken(url);
    // A bare "?" with nothing after it counts as a query too.
    if (check == 1)
        return !url.hasQuery();
    return true;
}

QUrl makeLinkUrl(LinkAction action, const QString& authority, uint16_t defaultPort, const QString& token,
                 const QString& userName, const QString& password)
{
    QUrl url;
    url.setScheme(kLinkScheme);
    // Comes before the user name and password are set, because it replaces the user information
    // along with host and port.
    url.setAuthority(authority, QUrl::TolerantMode);
    if (url.port() == -1)
        url.setPort(defaultPort);
    // Runs after the default is filled in, so a default of 8886 is dropped as well, while 9000
    // stays in the link.
    if (url.port() == 8886 || url.port() == 0)
        url.setPort(-1);

    switch (action) {
    case LinkAction::Connect:
        url.setPath(QStringLiteral("/connect"));
        break;
    case LinkAction::Download:
        url.setPath(QStringLiteral("/download"));
        break;
    case LinkAction::Open:
        url.setPath(QStringLiteral("/open"));
        break;
    case LinkAction::Unknown:
        url.setPath(QString(), QUrl::DecodedMode);
        break;
    }

    if (!token.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), token);
        url.setQuery(query);
    }
    // In DecodedMode a "%" is an ordinary character, not the start of an escape.
    if (!userName.isEmpty())
        url.setUserName(userName, QUrl::DecodedMode);
    if (!password.isEmpty())
        url.setPassword(password, QUrl::DecodedMode);
    return url;
}

QString shownUrlText(const QUrl& url)
{
    return QString::fromStdString(redactSecrets(url.toString(QUrl::RemovePassword).toStdString()));
}
