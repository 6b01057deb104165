#pragma once

#include "core/locations/location.h"
#include "core/values/filesdata.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <string>

class DialogBanner;
class FilesModel;
class FilesModelSizeRequest;
class FilesSizeLabel;
class FilesTreeView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class ValidatedLineEditWidget;
namespace qv {
class NoWheelComboBox;
}
namespace zx {
class ClickableLabel;
}

// The transfer preview before a start from a drop: the items with their total size and count,
// the transfer's name and description, patterns, file options, symbolic links and urgency. It
// starts nothing itself; the page reads the results after exec(), whatever the code.
class TransferStartDialog : public QDialog {
    Q_OBJECT
public:
    // Result codes of exec() besides 0 (rejected) and 1 (start).
    static constexpr int kAddFiles = 2;
    static constexpr int kCancel = 3;

    static constexpr int kPreserveMTimeFlag = 0x4;
    static constexpr int kCopyNewerFlag = 0x8;
    static constexpr int kSkipErrorFilesFlag = 0x10;

    TransferStartDialog(const Location& source, const Location& destination, bool keepPending,
                        const QList<FilesData>& items, bool startImmediately, int symlinkOptions, int transferFlags,
                        bool transferIndividually, const QString& inclusions, const QString& exclusions,
                        std::map<std::string, QString>& userData, const QString& urgency, QWidget* parent);
    ~TransferStartDialog() override;

    QList<FilesData> topLevelItems() const;
    QString exclusions() const;
    QString inclusions() const;
    int transferFlags() const { return mTransferFlags; }
    bool transferIndividually() const { return mTransferIndividually; }
    QString urgency() const;
    int symlinkOptions() const { return mSymlinkOptions; }
    bool startImmediately() const { return mStartImmediately; }
    // Name and description into the metadata; an empty edit removes its key.
    void updateUserData(std::map<std::string, QString>& userData) const;

    FilesModel* filesModel() const { return mModel; }
    FilesTreeView* treeView() const { return mTreeView; }

public slots:
    void accept() override;

private slots:
    void onShowHideLableClicked();

private:
    void buildForm();
    QWidget* buildRouteBand();
    QWidget* buildUserData();
    QWidget* buildAdvancedSettings();
    QWidget* buildButtons();
    void startSizeRequest(const Location& source);
    void setUpChoices(int symlinkOptions, const QString& urgency, int apiVersion);
    void setUpFlags(int transferFlags, bool transferIndividually, bool skipErrorsSupported);
    void setUpPatterns(const QString& inclusions, const QString& exclusions);
    void setUpToolTips();
    void fitToScreen();
    void onCountChanged(qulonglong count);

    DialogBanner* mBanner = nullptr;
    QLabel* mFromToLabel = nullptr;
    FilesSizeLabel* mSizeCountLabel = nullptr;
    FilesTreeView* mTreeView = nullptr;
    QLineEdit* mNameEdit = nullptr;
    QLineEdit* mDescEdit = nullptr;
    zx::ClickableLabel* mShowHideLabel = nullptr;
    QWidget* mAdvancedSettings = nullptr;
    ValidatedLineEditWidget* mExclusionEdit = nullptr;
    ValidatedLineEditWidget* mInclusionEdit = nullptr;
    QCheckBox* mPreserveMTime = nullptr;
    QCheckBox* mCopyNewer = nullptr;
    QCheckBox* mSkipErrorFiles = nullptr;
    QCheckBox* mIndividually = nullptr;
    qv::NoWheelComboBox* mSymlinkOptionsBox = nullptr;
    QLabel* mUrgencyLabel = nullptr;
    qv::NoWheelComboBox* mUrgencyBox = nullptr;
    QCheckBox* mStartImmediatelyBox = nullptr;
    QSpacerItem* mSpacer = nullptr;
    QVBoxLayout* mMainLayout = nullptr;
    QPushButton* mCancelButton = nullptr;
    QPushButton* mAddFilesButton = nullptr;
    QPushButton* mStartButton = nullptr;

    bool mStartImmediately = false;
    int mSymlinkOptions = 1;
    int mTransferFlags = 0;
    bool mTransferIndividually = false;
    bool mKeepPending = false;
    QString mUrgency = QStringLiteral("medium");
    bool mUrgencyShown = true;
    FilesModel* mModel = nullptr;
    std::shared_ptr<FilesModelSizeRequest> mSizeRequest;
};
