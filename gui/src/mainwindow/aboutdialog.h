#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QToolButton;

// The client's version and revision.
constexpr int kClientVersionMajor = 3;
constexpr int kClientVersionMinor = 0;
constexpr int kClientVersionPatch = 0;
constexpr unsigned clientRevision = 2651;

// "3.0.0".
QString versionString();
// The number in decimal, "dev" for 0.
QString buildString(unsigned number);
// The date and time this program was built, "Mmm d yyyy hh:mm:ss".
QString buildTimestamp();

// The small frameless box with the client's version, build time, support link and the way to
// the software licences.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override = default;

    bool licensesRequested() const { return mLicensesRequested; }
    void setLicensesRequested(bool requested) { mLicensesRequested = requested; }

    QToolButton* mCloseButton = nullptr;
    QToolButton* mLogo = nullptr;
    QLabel* mVersion = nullptr;
    QLabel* mBuild = nullptr;
    QLabel* mWeb = nullptr;
    QLabel* mLicenses = nullptr;
    QLabel* mNotice = nullptr;

private:
    QWidget* buildForm();

    bool mLicensesRequested = false;
};
