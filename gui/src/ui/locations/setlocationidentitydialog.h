#pragma once

#include "core/locations/location.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class SetLocationIdentityDialog;
}
namespace zx {
class Throbber;
}
class ScrollablePropertyWidget;

// Pins a server's identity: a pasted or fetched PEM text, accepted only when it parses as
// certificates (or empty when the loopback connection needs none). The details show each
// certificate's subject and SHA-256 fingerprint, so the user checks a fetched identity before
// accepting it.
class SetLocationIdentityDialog : public QDialog {
    Q_OBJECT
public:
    SetLocationIdentityDialog(QWidget* parent, const Location& location);
    ~SetLocationIdentityDialog() override;

    QString identity() const { return mIdentity; }
    bool identityNotRequired() const { return mIdentityNotRequired; }

    std::unique_ptr<Ui::SetLocationIdentityDialog> ui;

private:
    void updateDetails();
    void autoDetect();
    void onIdentityFetched(qulonglong id, bool success, const QString& value, bool identityNotRequired);
    void appendNote(const char* colourName, const QString& text);

    ScrollablePropertyWidget* mFrame;
    zx::Throbber* mThrobber;
    bool mIdentityNotRequired = false;
    QString mIdentity;
    Location mLocation;
};
