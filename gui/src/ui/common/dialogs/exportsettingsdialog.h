#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class ExportSettingsDialog;
}
class ScrollablePropertyWidget;

// The one export question of the client: into which folder, and whether passwords go along.
// It writes nothing itself; the caller reads the answers after an accepted run. OK is enabled
// only for an existing folder that can be written.
class ExportSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ExportSettingsDialog(QWidget* parent, const QString& title, const QString& folder);
    ~ExportSettingsDialog() override;

    QString exportFolder() const { return mExportFolder; }
    bool includePasswords() const;

    std::unique_ptr<Ui::ExportSettingsDialog> ui;
    ScrollablePropertyWidget* mFrame;

private:
    void chooseFolder();
    void updateMessage();

    QString mExportFolder;

    // The password choice lasts for the process and is shared by every export.
    static bool sIncludePasswords;
};
