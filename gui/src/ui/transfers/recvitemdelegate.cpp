/*
 * Configures the shared row delegate for incoming rows, with progress in column 5.
 */
#include "ui/transfers/recvitemdelegate.h"

namespace {

constexpr int kProgressColumn = 5;

} // namespace

RecvItemDelegate::RecvItemDelegate(QObject* parent)
    : TransferRowDelegate(TransferRowKind::Incoming, kProgressColumn, parent)
{
}
