#pragma once

#include <QDialog>

class QPlainTextEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class ScrollablePropertyWidget;

// Lists the open-source components of the client and of the embedded server and shows the
// licence text of the selected one.
class SoftwareLicensesDialog : public QDialog {
    Q_OBJECT
public:
    enum Kind { ClientComponent = 0, ServerComponent = 1 };

    explicit SoftwareLicensesDialog(QWidget* parent = nullptr);
    ~SoftwareLicensesDialog() override = default;

    QSplitter* mSplitter = nullptr;
    QTreeWidget* mLicenseTree = nullptr;
    QPlainTextEdit* mLicenseText = nullptr;
    ScrollablePropertyWidget* mFrame = nullptr;

private:
    QWidget* buildForm();
    void addRows();
    void showLicense(QTreeWidgetItem* current, QTreeWidgetItem* previous);
};
