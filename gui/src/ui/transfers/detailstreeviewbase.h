#pragma once

#include <QTreeView>

// A details table that copies its selection as comma-separated text (Copy key and context menu).
class DetailsTreeViewBase : public QTreeView {
    Q_OBJECT
public:
    explicit DetailsTreeViewBase(QWidget* parent = nullptr);

    void copySelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showContextMenu(const QPoint& position);
};
