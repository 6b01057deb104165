#pragma once

#include "widgets/src/nowheelcombobox.h"

#include <QString>

#include <set>

class QStandardItem;
class QStandardItemModel;

namespace zx {

// A combo box whose popup is a check list headed by an "(All)" row; the closed box shows a
// summary of what is checked.
class FlagComboBox : public qv::NoWheelComboBox {
    Q_OBJECT
public:
    explicit FlagComboBox(QWidget* parent = nullptr);

    void setItems(const std::set<QString>& items);
    void insertItem(int row, const QString& text, const QVariant& userData, Qt::CheckState state);
    void removeItem(const QString& text);
    void setItemChecked(int row);
    std::set<QString> checkedItems() const;
    void setDisplayText(const QString& text);
    void setNoneText(const QString& text);
    const QString& displayText() const { return mDisplayText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void itemsChecked(std::set<QString> items);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onItemChanged(QStandardItem* item);
    void onAllRowChanged(bool checked);
    void onFlagRowChanged(QStandardItem* item);
    void setFlagRowsChecked(bool checked);

    QString mDisplayText;
    QStandardItemModel* mModel = nullptr;
    bool mUpdating = false;
    QString mNoneText;
};

} // namespace zx

Q_DECLARE_METATYPE(std::set<QString>)
