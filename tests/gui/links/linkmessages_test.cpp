/*
 * Checks the texts built around a shared link: the web address, the notes beside it, the download
 * message and the shared folder message. A download message comes in three forms made from the
 * same data: full HTML, HTML for the dialog without the link sections, and plain text. The tests
 * fill a data struct, build the message and search it for text that must or must not appear. Two
 * rules run through them: optional rows follow the data, and values from outside are escaped in
 * HTML. The functions are called directly, without a server or a widget.
 */
#include "core/links/linkmessages.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

const QString kAppLink = QStringLiteral("velmorant://files.example.test:9000/download?token=ABCDEFGHI-JKLMNO-PQRSTUVWX");

// Description, expiry and passphrase flag keep the struct's defaults, and a test that needs them
// sets them afterwards. The default web value stands for a server without web sharing.
DownloadLinkMessageData message(quint64 files, quint64 size, const WebShareInfo& web = {})
{
    DownloadLinkMessageData data;
    data.appLink = kAppLink;
    data.userName = QStringLiteral("alice");
    data.totalFiles = files;
    data.totalSize = size;
    data.web = web;
    return data;
}

TEST(LinkMessages, WebLinkAndWebFieldText)
{
    // The slashes at the end of the address are dropped before "/l/" and the id are added. Without
    // an id there is no web link, and the result is an empty string.
    EXPECT_EQ(webLinkOf({QStringLiteral("https://w//"), false, 0, QStringLiteral("abc")}), "https://w/l/abc");
    EXPECT_EQ(webLinkOf({QStringLiteral("https://w"), false, 0, QString()}), "");
    // Without a link id the field falls back to the plain web address, kept with its trailing
    // slash. The note changes with it, from a second way in case the link fails to the main
    // instruction.
    EXPECT_EQ(webFieldText({QStringLiteral("https://w/"), false, 0, QString()}), "https://w/");
    EXPECT_TRUE(webLinkNote({QStringLiteral("https://w/"), false, 0, QString()}, false).startsWith("Go to https://w/"));
    EXPECT_TRUE(webLinkNote({QStringLiteral("https://w/"), false, 0, QStringLiteral("abc")}, false)
                    .startsWith("If that address does not open, go to https://w/"));
}

TEST(LinkMessages, PlainTextOfADownloadLinkWithAWebLink)
{
    // The size is shown in units of 1024: 1536 / 1024 = 1.5, printed with two decimals as "1.50
    // K".
    DownloadLinkMessageData data = message(3, 1536, {QStringLiteral("https://web.example.test/"), false, 0,
                                                     QStringLiteral("abc")});
    data.description = QStringLiteral("Q3 drafts");
    const DownloadLinkMessage text = buildDownloadLinkMessage(data);
    // The whole text is compared, so the order of the sections and the blank lines between them
    // count too. The passphrase line says "any of the links below" because this message has two
    // links; with a single one it says "the link below".
    EXPECT_EQ(text.plainText,
              QStringLiteral("Package shared by alice\n\n"
                             "Description: Q3 drafts\n"
                             "Size: 1.50 K \u00B7 3 items\n"
                             "Passphrase: None. Anyone with any of the links below can download the files. Send them "
                             "only to people you intend to have the files.\n"
                             "\n"
                             "Download Link\nhttps://web.example.test/l/abc\n"
                             "If that address does not open, go to https://web.example.test/ and paste the Velmorant "
                             "link into the link box.\n\n"
                             "Velmorant App link\n")
                  + kAppLink + QStringLiteral("\nClick the link to retrieve the package in the app.\n"));
    EXPECT_TRUE(text.html.contains("<a href=\"https://web.example.test/l/abc\">https://web.example.test/l/abc</a>"));
    // The dialog shows both links in rows of their own.
    EXPECT_FALSE(text.displayHtml.contains("Velmorant App link"));
    EXPECT_FALSE(text.displayHtml.contains("Download Link"));
    // Ending on the rule shows that nothing follows the details in the dialog's form, neither a
    // link section nor a note.
    EXPECT_TRUE(text.displayHtml.endsWith("<hr></body></html>"));
}

TEST(LinkMessages, RowsAndNotesFollowTheLink)
{
    // The third value, 1000, is the size in bytes above which the browser note may appear. The two
    // shares differ in the cloud flag alone, so a difference between their messages comes from
    // that flag.
    const WebShareInfo web{QStringLiteral("https://web.example.test"), false, 1000, QStringLiteral("abc")};
    const WebShareInfo cloud{QStringLiteral("https://web.example.test"), true, 1000, QStringLiteral("abc")};
    const QString browserNote = QStringLiteral("a browser download of this size takes a while");
    const QString cloudNote = QStringLiteral("Some files in this share are stored in cloud storage.");
    const QString install = QStringLiteral("If you don\u2019t have Velmorant, click here to install the app");
    const QString onlyLink = QStringLiteral("None. Anyone with the link below can download the files.");
    struct Case {
        const char* name;
        DownloadLinkMessageData data;
        QStringList present;
        QStringList absent;
    };
    DownloadLinkMessageData expiring = message(2, 10);
    // Expiry is held in microseconds since the epoch, hence milliseconds times 1000. The date is
    // built in local time, so the expected "17:05" does not depend on the time zone of the
    // machine.
    expiring.expiryTime = quint64(QDateTime(QDate(2031, 3, 4), QTime(17, 5)).toMSecsSinceEpoch()) * 1000;
    DownloadLinkMessageData protectedLink = message(2, 10, web);
    protectedLink.passwordRequired = true;
    // The browser note needs several conditions at once: more than one item, a size over a warning
    // size that is not 0, and a web link that can be used. So 5000 bytes against 1000 shows it for
    // two items but not for one, and 500 bytes does not. A size of 0 drops the size row. "1 item<"
    // includes the start of the next tag, so that "1 items" cannot match.
    const Case cases[] = {
        {"one item, large", message(1, 5000, web), {"1 item<"}, {"1 items", browserNote}},
        {"many items, large", message(2, 5000, web), {"2 items", browserNote}, {}},
        {"many items, small", message(2, 500, web), {"2 items"}, {browserNote}},
        {"no warning size", message(2, 5000, {web.webShareUrl, false, 0, web.webLinkId}), {}, {browserNote}},
        {"large without web link", message(2, 5000), {}, {browserNote}},
        {"cloud files", message(2, 5000, cloud), {cloudNote, onlyLink, install}, {"<b>Download Link</b>", browserNote}},
        {"no web share", message(2, 10), {onlyLink, install}, {cloudNote, "<b>Download Link</b>"}},
        {"nothing optional", message(2, 0), {"Passphrase"}, {">Size<", ">Expires<", ">Description<"}},
        {"expiry", expiring, {">Expires<", "Tuesday Mar 4 2031 @ 17:05"}, {}},
        {"passphrase", protectedLink, {"Required. If you do not have it, request it from the link owner."}, {"None."}},
    };
    // The row's name is printed with the text that failed, since the rows share these two checks.
    for (const Case& c : cases) {
        const QString html = buildDownloadLinkMessage(c.data).html;
        for (const QString& text : c.present)
            EXPECT_TRUE(html.contains(text)) << c.name << ": " << text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(html.contains(text)) << c.name << ": " << text.toStdString();
    }
}

TEST(LinkMessages, ValuesFromOutsideAreEscapedInBothMessages)
{
    DownloadLinkMessageData data = message(2, 10);
    data.userName = QStringLiteral("<i>eve</i>");
    data.description = QStringLiteral("<b>bold</b> & <img src=x onerror=alert(1)>");
    const DownloadLinkMessage download = buildDownloadLinkMessage(data);
    // The ampersand is escaped once, to "&amp;", and the entities made from the angle brackets are
    // not escaped again. The user name goes through the same step inside its bold tag.
    EXPECT_TRUE(download.html.contains("&lt;b&gt;bold&lt;/b&gt; &amp; &lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_TRUE(download.html.contains("<b>&lt;i&gt;eve&lt;/i&gt;</b>"));
    EXPECT_FALSE(download.html.contains("<img"));
    EXPECT_TRUE(download.plainText.contains("Description: <b>bold</b>")) << "plain text stays as typed";

    // The quotes in this address would close an href attribute and add an event handler if they
    // were copied into a tag as they are.
    const QString folder = buildUploadLinkMessage(QStringLiteral("velmorant://h/open?token=A\"onmouseover=\"x"),
                                                  data.userName, data.description, 0, false);
    EXPECT_TRUE(folder.contains("Description: &lt;b&gt;bold&lt;/b&gt;"));
    EXPECT_TRUE(folder.contains("shared by: &lt;i&gt;eve&lt;/i&gt;"));
    // A link that breaks out of its attribute is no link; it is shown as escaped text.
    EXPECT_TRUE(folder.contains("<big>velmorant://h/open?token=A&quot;onmouseover=&quot;x</big>"));
    EXPECT_FALSE(folder.contains("\"onmouseover"));
    EXPECT_FALSE(folder.contains("<img"));
}

TEST(LinkMessages, OnlyWebAndAppAddressesBecomeLinks)
{
    const struct {
        const char* url;
        bool link;
    } cases[] = {
        {"https://web.example.test/l/abc", true},
        {"http://web.example.test", true},
        {"velmorant://host:9000/download?token=ABCDEFGHI-JKLMNO-PQRSTUVWX", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const QString anchor = linkAnchor(QString::fromLatin1(c.url));
        EXPECT_EQ(anchor.startsWith("<a href="), c.link) << c.url;
        // Holds for the refused addresses as well: the data address contains a tag, which has to
        // come back escaped and not as markup.
        EXPECT_FALSE(anchor.contains("<b>")) << c.url;
    }

    // A web-share address that is no web address offers no web download at all.
    const DownloadLinkMessage scripted =
        buildDownloadLinkMessage(message(2, 10, {QStringLiteral("javascript:alert(1)//"), false, 0, "abc"}));
    EXPECT_FALSE(scripted.html.contains("javascript"));
    EXPECT_FALSE(scripted.html.contains("<b>Download Link</b>"));
    // With the web download dropped, the message counts one link, and the passphrase line changes
    // to its wording for a single link.
    EXPECT_TRUE(scripted.html.contains("None. Anyone with the link below can download the files."));

    // A refused folder link may still be shown as text, so the check is on the href and not on the
    // word itself. The rest of the message is built as usual, including the passphrase line asked
    // for by the last argument.
    const QString folder = buildUploadLinkMessage(QStringLiteral("javascript:alert(1)"), "bob", QString(), 0, true);
    EXPECT_FALSE(folder.contains("href=\"javascript"));
    EXPECT_TRUE(folder.contains("A passphrase is required"));
}

} // namespace
