#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class OverwriteDialog;
}
class ScrollablePropertyWidget;

// Asked when a dropped item already exists in the target folder. exec() gives 1 for Yes,
// 2 for Yes to All, 0 for No (also the banner's close button and Escape) and 3 for Cancel.
class OverwriteDialog : public QDialog {
    Q_OBJECT

public:
    OverwriteDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~OverwriteDialog() override;

    std::unique_ptr<Ui::OverwriteDialog> ui;
    ScrollablePropertyWidget* mFrame;
};
