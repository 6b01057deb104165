#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CreateDownloadLinkDialog;
}
class Location;
class QCalendarWidget;
class ScrollablePropertyWidget;

// The options of a new download link: the address it carries, a description, the last day it
// works and a passphrase.
class CreateDownloadLinkDialog : public QDialog {
    Q_OBJECT
public:
    CreateDownloadLinkDialog(QWidget* parent, Location* location, const QString& address,
                             const QString& expectedAddress, const QString& preferredAddress, bool hasWebShare);
    ~CreateDownloadLinkDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The date in the field; null for none.
    QDate expiryDate() const;
    void setExpiryDate(const QDate& date);
    void showCalendar();
    QCalendarWidget* calendar() const { return mCalendar; }

    std::unique_ptr<Ui::CreateDownloadLinkDialog> ui;

    // Days from today of the last accepted expiry, -1 for none; kept for this run only.
    static int sLastExpiryDays;

private:
    void setupAddresses(const QString& address, const QString& expectedAddress, const QString& preferredAddress);
    void setupExpiry();
    void setupValidators();
    void styleExpiryButton(QWidget* button, const QString& iconSheet);
    void updateExpiryFocus();
    void updatePassphraseHint();
    void updateOkButton();
    void rememberChoices();

    Location* mLocation;
    const bool mHasWebShare;
    QCalendarWidget* mCalendar = nullptr;
    ScrollablePropertyWidget* mFrame = nullptr;
    bool mDescriptionValid = true;
    bool mPassphraseValid = true;
};
