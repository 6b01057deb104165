#include "widgets/src/itemdelegate.h"

#include <QHelpEvent>
#include <QToolTip>

namespace zx {

namespace {

constexpr int kMaxToolTipLength = 2048;

const int sRegisteredTypes = [] {
    qRegisterMetaType<QAbstractItemView*>("QAbstractItemView*");
    qRegisterMetaType<QStyleOptionViewItem>("QStyleOptionViewItem");
    return 0;
}();

} // namespace

bool ItemDelegate::helpEvent(QHelpEvent* helpEvent, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!showClippedToolTip || helpEvent->type() != QEvent::ToolTip)
        return QAbstractItemDelegate::helpEvent(helpEvent, view, option, index);
    if (index.isValid() && index.data(Qt::ToolTipRole).isValid())
        return QAbstractItemDelegate::helpEvent(helpEvent, view, option, index);

    const QRect visible = view->visualRect(index).intersected(view->viewport()->rect());
    const QSize wanted = view->sizeHintForIndex(index);
    if (visible.width() < wanted.width() || visible.height() < wanted.height()) {
        QVariant value = index.data(Qt::DisplayRole);
        if (!value.canConvert<QString>())
            value = index.data(Qt::EditRole);
        if (value.canConvert<QString>()) {
            QToolTip::showText(helpEvent->globalPos(), value.toString().left(kMaxToolTipLength), view);
            return true;
        }
    }
    QToolTip::hideText();
    return QAbstractItemDelegate::helpEvent(helpEvent, view, option, index);
}

void ItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (elideModeFromRole) {
        const QVariant mode = index.model() ? index.data(elideModeRole) : QVariant();
        if (mode.isValid() && !mode.isNull()) {
            const int value = mode.toInt();
            if (value >= Qt::ElideLeft && value <= Qt::ElideNone)
                option->textElideMode = Qt::TextElideMode(value);
        }
    }
    if (paletteFromRole) {
        const QVariant palette = index.model() ? index.data(paletteRole) : QVariant();
        if (palette.canConvert<QPalette>())
            option->palette = palette.value<QPalette>();
    }
}

} // namespace zx
