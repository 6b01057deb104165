#pragma once

#include <QAbstractItemView>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace zx {

// A styled delegate that shows the full text of a clipped cell as its tooltip and can take the
// elide mode and palette of each item from model roles.
class ItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ItemDelegate(QObject* parent = nullptr)
        : QStyledItemDelegate(parent)
    {
    }

    bool showClippedToolTip = true;
    bool elideModeFromRole = true;
    bool paletteFromRole = false;
    int elideModeRole = Qt::UserRole;
    int paletteRole = Qt::UserRole;
    // A cell's own text colour (a muted foreground of the model, say) is drawn in the nearest
    // shade of it that reads on the cell's background. Selected and disabled cells are left as
    // the sheet draws them.
    bool readableText = true;

public slots:
    bool helpEvent(QHelpEvent* helpEvent, QAbstractItemView* view,
                   const QStyleOptionViewItem& option, const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace zx
