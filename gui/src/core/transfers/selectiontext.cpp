/*
 * Joins the selected cells as escaped HTML and lets QTextDocument turn the result into plain text,
 * which undoes the escaping and makes newlines of the breaks.
 */
#include "core/transfers/selectiontext.h"

#include <QTextDocument>

QString selectionText(const std::vector<SelectedCell>& cells, int columnCount)
{
    QString html;
    for (const SelectedCell& cell : cells) {
        html += cell.text.toHtmlEscaped();
        html += cell.column < columnCount - 1 ? QStringLiteral(", ") : QStringLiteral("<br>");
    }
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}
