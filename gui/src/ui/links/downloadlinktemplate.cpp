/*
 * Renders a link message in a view as tall as its document, and puts a link or the whole message
 * on the clipboard as HTML with plain text. What is copied is stored apart from what is displayed.
 */
#include "ui/links/downloadlinktemplate.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

void copyLinkToClipboard(const QString& link)
{
    auto* data = new QMimeData;
    // The link goes into an attribute and into the anchor's text, so it is escaped for both, while
    // the plain text stays raw. The three-argument arg substitutes in one pass, so a %20 in the
    // link is left alone.
    const QString escaped = link.toHtmlEscaped();
    data->setHtml(QStringLiteral("%1<a href=\"%2\">%2</a>%3")
                      .arg(QStringLiteral("<html><body>"), escaped, QStringLiteral("</body></html>")));
    data->setText(link);
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

DownloadLinkTemplate::DownloadLinkTemplate(QWidget* parent) : QTextBrowser(parent)
{
    document()->setDocumentMargin(0);
}

void DownloadLinkTemplate::setMessage(const QString& html, const QString& plainText, const QString& displayHtml)
{
    mHtml = html;
    mPlainText = plainText;
    setHtml(displayHtml.isEmpty() ? html : displayHtml);
    fitToDocument();
}

void DownloadLinkTemplate::copyToClipboard()
{
    auto* data = new QMimeData;
    data->setHtml(mHtml);
    data->setText(mPlainText.isEmpty() ? toPlainText() : mPlainText);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void DownloadLinkTemplate::fitToDocument()
{
    const int height = static_cast<int>(document()->size().height()) + 2 * frameWidth();
    // setFixedHeight causes a resize event, which calls this method again; the equal height ends
    // that loop.
    if (height < 1 || height == this->height())
        return;
    setFixedHeight(height);
}

void DownloadLinkTemplate::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    fitToDocument();
}

void DownloadLinkTemplate::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    const QPoint position = event->pos();
    const QString copyLinkText = tr("Copy &Link Location");
    for (QAction* action : menu->actions()) {
        if (action->text() != copyLinkText)
            continue;
        action->disconnect();
        // popup returns at once, so the position is captured by value: the event is gone when the
        // entry is clicked.
        connect(action, &QAction::triggered, this, [this, position] {
            copyLinkToClipboard(position == QPoint(0, 0) ? QString() : anchorAt(position));
        });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
