/*
 * Builds a titled page with no content of its own; saving and restoring the header state do
 * nothing.
 */
#include "placeholders/locationeditorwidget.h"

#include "placeholders/placeholderpage.h"

LocationEditorWidget::LocationEditorWidget(QWidget* parent)
    : QWidget(parent)
{
    buildPlaceholderPage(this, tr("LOCATIONS"));
}

void LocationEditorWidget::restoreHeaderState() {}

void LocationEditorWidget::saveHeaderState() {}
