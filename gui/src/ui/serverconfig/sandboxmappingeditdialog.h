#pragma once

#include "apiclient/SandboxMapping.h"
#include "widgets/src/hideandshowmodaldialog.h"

#include <QModelIndex>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class SandboxMappingEditDialog;
}
class QLabel;
class MultiState;
class SandboxNameValidator;
class ScrollablePropertyWidget;

// Adds one root to a server user's sandbox mapping, or changes one: a local or UNC path, a network
// share with credentials of its own, or an S3-compatible bucket (generic, Backblaze or Wasabi).
// It talks to no server: Save hands the new root out by signal, together with the position in
// the mappings model that the dialog was opened with. Save is clickable only while the root name
// and every checked field of the chosen type pass their checks.
class SandboxMappingEditDialog : public zx::HideAndShowModalDialog {
    Q_OBJECT

public:
    // Row -1 and an invalid parent index open the dialog for a new root.
    SandboxMappingEditDialog(int row, const QModelIndex& parentIndex, QWidget* parent);
    ~SandboxMappingEditDialog() override;

    // The Net Share type is offered for a Windows server, or when the loaded root is a share.
    void setServerPlatform(const std::string& platform);
    void setMapping(const QString& userName, const QString& mapName, const zx::velmorant::SandboxMapping::Path& path);

public slots:
    // The roots the user already has (null for none), so that the name check refuses a second
    // root of the same name; the root being edited does not count.
    void onMappingUpdated(const zx::velmorant::SandboxMapping* mapping);

signals:
    void sandboxMappingEdited(const QString& userName, const QString& mapName,
                              const zx::velmorant::SandboxMapping::Path& path, int row, const QModelIndex& parent);
    void userNameEdited(const QString& userName);

private slots:
    void onShareNameEdited();
    void onMappingTypeChanged(int index);
    void save();
    void toggleS3Advanced();
    void toggleBackblazeAdvanced();
    void toggleWasabiAdvanced();

private:
    void setUpForm();
    void setUpCloudPages();
    void createStates();
    void createChecks();
    void connectSignals();
    void toggleAdvanced(int code);
    void closeAdvancedPanels();
    int currentTypeCode() const;
    void selectType(int code);
    void updateNetShareItem();
    void loadShare(const zx::velmorant::SandboxMapping::Path& path);
    void loadCloud(const zx::velmorant::SandboxMapping::Path& path);
    void loadCloudPage(int code, const zx::velmorant::SandboxMapping::S3Settings& s3, const std::string& folder);
    void saveCloudPage(int code, zx::velmorant::SandboxMapping::Path& path) const;
    void announceUserName();
    void updateSaveButton();
    void updateReplacementNote(const zx::velmorant::SandboxMapping* mapping);

    QModelIndex mParentIndex;
    int mRow;
    bool mAddMode;
    std::unique_ptr<Ui::SandboxMappingEditDialog> mUi;
    ScrollablePropertyWidget* mPropertyWidget = nullptr;
    MultiState* mAcceptState = nullptr;
    MultiState* mFileState = nullptr;
    MultiState* mShareState = nullptr;
    MultiState* mS3State = nullptr;
    MultiState* mBackblazeState = nullptr;
    MultiState* mWasabiState = nullptr;
    SandboxNameValidator* mNameValidator = nullptr;

    // The names of the user's roots that the name check refuses (no paths, no secrets).
    zx::velmorant::SandboxMapping mTakenNames;
    // The user and root as loaded, so that editing a root does not clash with its own name.
    QString mLoadedUserName;
    QString mLoadedMapName;
    bool mNetShareOffered = true;
    bool mLoadedShareRoot = false;
    // Says, before Save, that a user's first root of their own replaces the server's default roots.
    QLabel* mReplacementNote = nullptr;
};
