/*
 * Composes the texts sent along with a shared link, as rich text and, for download links, also as
 * plain text. buildDownloadLinkMessage first drops an unusable web-share address, and the cleaned
 * copy then steers what follows: webLinkAvailable decides whether a web section appears and how
 * the passphrase, size and app notes are worded. Both forms are built side by side, so a change to
 * one usually needs its twin. Plain texts are escaped before they reach row, while linkAnchor
 * escapes addresses itself.
 */
#include "core/links/linkmessages.h"

#include "core/values/linkurl.h"
#include "core/values/texts/bytesize.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>

namespace {

const QString kHtmlBegin = QStringLiteral("<html><body>");
const QString kHtmlEnd = QStringLiteral("</body></html>");

QString tr(const char* text)
{
    // Texts are looked up under the DownloadLinkDialog context; a translation filed under another
    // context is not found, and the source text is returned.
    return QCoreApplication::translate("DownloadLinkDialog", text);
}

QString row(const QString& label, const QString& value)
{
    // Both values go in as markup, so callers escape plain text first. The two-argument arg fills
    // both places in one pass, so a %2 inside a label stays as it is.
    return QStringLiteral("<tr><td style=\"padding-right: 24px;\">%1</td><td>%2</td></tr>").arg(label, value);
}

QString plainRow(const QString& label, const QString& value)
{
    return QStringLiteral("%1: %2\n").arg(label, value);
}

bool largeForBrowser(const WebShareInfo& web, quint64 totalSize)
{
    // A webShareWarnSize of 0 switches the warning off, and a total equal to the limit does not
    // trigger it.
    return web.webShareWarnSize != 0 && totalSize > web.webShareWarnSize;
}

QString sizeText(const DownloadLinkMessageData& data, bool webAvailable)
{
    // %L2 groups digits by the default locale: 1234 files read as 1,234 items in US English, 1 as
    // 1 item and 0 as 0 items.
    QString text = QStringLiteral("%1 \u00B7 %L2 item%3")
                       .arg(ByteSize{data.totalSize, 2}.toString())
                       .arg(data.totalFiles)
                       .arg(data.totalFiles == 1 ? QString() : QStringLiteral("s"));
    if (webAvailable && data.totalFiles != 1 && largeForBrowser(data.web, data.totalSize))
        text += QStringLiteral(" \u2014 a browser download of this size takes a while; the app is substantially "
                               "faster");
    return text;
}

// The passphrase row's value in both forms.
std::pair<QString, QString> passphraseValue(bool required, bool webAvailable)
{
    if (required) {
        const QString text = tr("Required. If you do not have it, request it from the link owner.");
        return {text, text};
    }
    const QString anyone = webAvailable ? tr("None. Anyone with any of the links below can download the files.")
                                        : tr("None. Anyone with the link below can download the files.");
    const QString intend = tr("Send them only to people you intend to have the files.");
    return {QStringLiteral("<b>%1</b> %2").arg(anyone, intend), QStringLiteral("%1 %2").arg(anyone, intend)};
}

QString cloudNote()
{
    return tr("Some files in this share are stored in cloud storage. Recipients using the Velmorant app can download "
              "them normally. Recipients using a web browser will be asked to install the app.");
}

} // namespace

QString appInstallPageUrl()
{
    return QStringLiteral("https://www.quorvel.com/link-download");
}

bool isWebLinkUrl(const QString& url)
{
    // Strict parsing rejects malformed text instead of repairing it. The host test below also
    // turns away an address that has a scheme but names no server.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !parsed.host().isEmpty();
}

bool isAppLinkUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return hasExactLinkScheme(url) && parsed.isValid() && !parsed.host().isEmpty();
}

QString linkAnchor(const QString& url)
{
    // Escaping comes before either return. The text also lands inside the quoted href, where a
    // bare quotation mark would end the attribute.
    const QString escaped = url.toHtmlEscaped();
    if (!isWebLinkUrl(url) && !isAppLinkUrl(url))
        return escaped;
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped);
}

WebShareInfo acceptedWebShare(const WebShareInfo& web)
{
    // Clearing the address in the copy is enough to turn the web parts off: webLinkAvailable
    // becomes false and webLinkOf empty, whatever webLinkId holds.
    WebShareInfo accepted = web;
    if (!isWebLinkUrl(web.webShareUrl))
        accepted.webShareUrl.clear();
    return accepted;
}

QString webLinkOf(const WebShareInfo& web)
{
    if (web.webShareUrl.isEmpty() || web.webLinkId.isEmpty())
        return QString();
    QString base = web.webShareUrl;
    // Strips every trailing slash so that the join has just one: a base ending in share// with id
    // ab ends in share/l/ab.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/l/") + web.webLinkId;
}

bool webLinkAvailable(const WebShareInfo& web)
{
    // The web link id is not asked for: without one, webFieldText falls back to the plain address
    // and webLinkNote changes its wording to match.
    return !web.webShareUrl.isEmpty() && !web.containsS3Files;
}

QString webFieldText(const WebShareInfo& web)
{
    const QString link = webLinkOf(web);
    return link.isEmpty() ? web.webShareUrl : link;
}

QString webLinkNote(const WebShareInfo& web, bool html)
{
    const QString text = webLinkOf(web).isEmpty()
        ? tr("Go to %1 and paste the Velmorant link into the link box.")
        : tr("If that address does not open, go to %1 and paste the Velmorant link into the link box.");
    return text.arg(html ? linkAnchor(web.webShareUrl) : web.webShareUrl);
}

QString appLinkNote(bool webAvailable, bool html)
{
    QString note = tr("Click the link to retrieve the package in the app.");
    // With a web download on offer the recipient can do without the app, so the install hint is
    // left out.
    if (webAvailable)
        return note;
    const QString install = html ? QStringLiteral(" If you don\u2019t have Velmorant, click here to install the app "
                                                  "before retrieving the files:<br>%1")
                                 : QStringLiteral(" If you don\u2019t have Velmorant, click here to install the app "
                                                  "before retrieving the files:\n%1");
    return note + install.arg(html ? linkAnchor(appInstallPageUrl()) : appInstallPageUrl());
}

QString linkExpiryText(quint64 expiryTime)
{
    // Dividing before the cast makes any quint64 fit into qint64: even the largest value gives
    // about 1.8e16 ms.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(expiryTime / 1000));
    return local.toString(QStringLiteral("dddd MMM d yyyy @ hh:mm t"));
}

DownloadLinkMessage buildDownloadLinkMessage(const DownloadLinkMessageData& input)
{
    DownloadLinkMessageData data = input;
    // Must come before web is computed, and later code has to read data.web, not input.web, or a
    // rejected address would return to the message.
    data.web = acceptedWebShare(input.web);
    const bool web = webLinkAvailable(data.web);
    QString html = QStringLiteral("<p>Package shared by <b>%1</b></p>").arg(data.userName.toHtmlEscaped());
    QString plain = QStringLiteral("Package shared by %1\n\n").arg(data.userName);

    html += QStringLiteral("<hr><table cellspacing=\"0\" cellpadding=\"4\">");
    if (!data.description.isEmpty()) {
        html += row(tr("Description"), data.description.toHtmlEscaped());
        plain += plainRow(tr("Description"), data.description);
    }
    // A total size of 0 drops the whole row, the file count included.
    if (data.totalSize != 0) {
        const QString size = sizeText(data, web);
        html += row(tr("Size"), size.toHtmlEscaped());
        plain += plainRow(tr("Size"), size);
    }
    if (data.expiryTime != 0) {
        const QString expiry = linkExpiryText(data.expiryTime);
        html += row(tr("Expires"), expiry.toHtmlEscaped());
        plain += plainRow(tr("Expires"), expiry);
    }
    const auto [passphraseHtml, passphrasePlain] = passphraseValue(data.passwordRequired, web);
    html += row(tr("Passphrase"), passphraseHtml);
    plain += plainRow(tr("Passphrase"), passphrasePlain);
    html += QStringLiteral("</table>");
    // Tells why no web section follows although a web-share address exists; containsS3Files has
    // made web false here.
    if (data.web.containsS3Files && !data.web.webShareUrl.isEmpty()) {
        html += QStringLiteral("<p>%1</p>").arg(cloudNote());
        plain += QStringLiteral("\n") + cloudNote() + QStringLiteral("\n");
    }
    html += QStringLiteral("<hr>");
    plain += QStringLiteral("\n");

    DownloadLinkMessage message;
    // Taken before the link sections are appended, so displayHtml has the same opening and rows as
    // html but neither link.
    message.displayHtml = kHtmlBegin + html + kHtmlEnd;
    if (web) {
        html += QStringLiteral("<p><b>Download Link</b><br>%1</p><p>%2</p>")
                    .arg(linkAnchor(webFieldText(data.web)), webLinkNote(data.web, true));
        plain += QStringLiteral("Download Link\n%1\n%2\n\n").arg(webFieldText(data.web), webLinkNote(data.web, false));
    }
    html += QStringLiteral("<p><b>Velmorant App link</b><br>%1</p><p>%2</p>")
                .arg(linkAnchor(data.appLink), appLinkNote(web, true));
    plain += QStringLiteral("Velmorant App link\n%1\n%2\n").arg(data.appLink, appLinkNote(web, false));
    message.html = kHtmlBegin + html + kHtmlEnd;
    message.plainText = plain;
    return message;
}

QString buildUploadLinkMessage(const QString& link, const QString& userName, const QString& description,
                               quint64 expiryTime, bool passwordRequired)
{
    QString html = kHtmlBegin;
    // Each piece has its arguments filled in before it is appended, so a %1 typed in the user name
    // is not taken as a placeholder by a later arg.
    html += QStringLiteral("<p>Use the following link to access a folder shared by: %1").arg(userName.toHtmlEscaped());
    html += QStringLiteral("<br><big>%1</big></p>").arg(linkAnchor(link));
    if (!description.isEmpty())
        html += QStringLiteral("<p>Description: %1</p>").arg(description.toHtmlEscaped());
    html += QStringLiteral("<p>Shared folders are opened using the Velmorant app. If you already have Velmorant, "
                           "simply click the link to connect.</p>");
    if (expiryTime != 0)
        html += QStringLiteral("<p>This link expires on %1.</p>").arg(linkExpiryText(expiryTime).toHtmlEscaped());
    if (passwordRequired)
        html += QStringLiteral("<p>A passphrase is required to connect to the location. If you do not have the "
                               "passphrase, please request it from the link owner.</p>");
    html += QStringLiteral("<p>If you don\u2019t have Velmorant, click here to install the app before accessing the "
                           "shared folder:<br>%1</p>")
                .arg(linkAnchor(appInstallPageUrl()));
    html += kHtmlEnd;
    return html;
}
