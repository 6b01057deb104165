#pragma once

#include <QString>
#include <QTextBrowser>

// Shows a link message and copies it as rich text together with its plain-text form. The view
// takes the height of its document, so that the dialog around it scrolls instead.
class DownloadLinkTemplate : public QTextBrowser {
    Q_OBJECT
public:
    explicit DownloadLinkTemplate(QWidget* parent = nullptr);

    // Shows displayHtml, or html when displayHtml is empty; html and plainText are what a copy takes.
    void setMessage(const QString& html, const QString& plainText, const QString& displayHtml);
    void copyToClipboard();
    void fitToDocument();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString mHtml;
    QString mPlainText;
};

// Puts one link on the clipboard: as a rich-text anchor and as plain text.
void copyLinkToClipboard(const QString& link);
