#pragma once

class QModelIndex;
class QStyleOptionViewItem;

// Which transfer list a row belongs to; the column layout differs.
enum class TransferRowKind { Outgoing, Incoming, Combined };

// Text colour by column and status, name eliding and the integrity icon's place.
void applyTransferRowStyle(QStyleOptionViewItem* option, const QModelIndex& index, TransferRowKind kind);

// Theme colour name of a column's text, or nullptr to keep the base colour.
const char* transferCellColourName(TransferRowKind kind, int column);

// Whether the status cell takes the status colour in the current theme variant.
bool statusCellColoured(int status);
