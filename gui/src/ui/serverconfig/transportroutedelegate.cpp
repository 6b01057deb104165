/*
 * Lets a transport cell be edited through a combo box whose items pair a display name with the raw
 * value. The raw value is read from and written to TransportRole, and the display text is stored
 * beside it. A pick commits and closes at once; setModelData then writes only if the value
 * differs.
 */
#include "ui/serverconfig/transportroutedelegate.h"

#include "core/serverconfig/transportroutes.h"
#include "core/serverconfig/transportroutesmodel.h"

#include <QComboBox>
#include <QListView>

namespace {

QString cellValue(const QModelIndex& index)
{
    return index.data(TransportRoutesModel::TransportRole).toString();
}

} // namespace

QWidget* TransportRouteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const
{
    auto* editor = new QComboBox(parent);
    editor->setView(new QListView(editor));
    for (const QString& value : {QStringLiteral("udp"), QStringLiteral("tcp")})
        editor->addItem(transportDisplayName(value), value);
    const QString value = cellValue(index);
    // An unlisted value gets its own item; otherwise setEditorData would fall back to udp and
    // committing would overwrite the server's value.
    if (!value.isEmpty() && editor->findData(value, Qt::UserRole, Qt::MatchExactly) < 0)
        editor->addItem(value, value);
    connect(editor, &QComboBox::activated, this, [this, editor] {
        // createEditor is const but the delegate's signals are not, hence the cast.
        auto* self = const_cast<TransportRouteDelegate*>(this);
        emit self->commitData(editor);
        emit self->closeEditor(editor);
    });
    return editor;
}

void TransportRouteDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* selector = static_cast<QComboBox*>(editor);
    QString value = cellValue(index);
    if (value.isEmpty())
        value = QStringLiteral("udp");
    const int item = selector->findData(value, Qt::UserRole, Qt::MatchExactly);
    selector->setCurrentIndex(item < 0 ? 0 : item);
}

void TransportRouteDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* selector = static_cast<QComboBox*>(editor);
    const QString value = selector->currentData(Qt::UserRole).toString();
    // A cell read without a transport shows UDP; leaving it at that keeps the value as read.
    const QString current = cellValue(index);
    if (value == (current.isEmpty() ? QStringLiteral("udp") : current))
        return;
    // Both roles are written because the raw value and the shown text are stored separately.
    model->setData(index, value, TransportRoutesModel::TransportRole);
    model->setData(index, transportDisplayName(value), Qt::DisplayRole);
}
