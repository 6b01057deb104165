#pragma once

#include <QAbstractItemView>

class QKeySequence;
class QShortcut;
class QTreeView;

// The look and behaviour shared by the pages' grouped lists: read-only, sortable, expandable rows
// with a context menu and movable, resizable columns.
void setUpListTreeView(QTreeView* view, QAbstractItemView::SelectionMode selectionMode);

// A shortcut that acts only while the widget has focus, so that two lists never share a key.
QShortcut* makeWidgetShortcut(QWidget* widget, const QKeySequence& key);
