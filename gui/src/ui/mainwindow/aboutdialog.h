#pragma once

#include "core/common/clientinfo.h"

#include <QDialog>
#include <QString>

class QLabel;
class QToolButton;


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
