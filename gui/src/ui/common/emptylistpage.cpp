/*
 * Places one label between two equal stretches, which keeps it in the vertical middle; the page
 * belongs to the given parent.
 */
#include "ui/common/emptylistpage.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* makeEmptyListPage(const QString& text, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("largeStyle", true);
    layout->addWidget(label);
    layout->addStretch();
    return page;
}
