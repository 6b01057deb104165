#pragma once

class QModelIndex;
class QStyleOptionViewItem;

// Colours the text of a summary's status value by the status code it carries.
void applyStatusColour(QStyleOptionViewItem* option, const QModelIndex& index);
