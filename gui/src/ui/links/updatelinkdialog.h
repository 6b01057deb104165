#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class UpdateLinkDialog;
}
class ScrollablePropertyWidget;

// Edits the description and the expiry of one link; the caller reads the values after OK and
// sends them. The expiry editor starts at the link's creation time at the earliest and ends at
// the latest expiry a link's time limit can reach.
class UpdateLinkDialog : public QDialog {
    Q_OBJECT
public:
    // Times in microseconds since the epoch; expiryTime 0 means no expiry.
    UpdateLinkDialog(QWidget* parent, const QString& description, uint64_t expiryTime, uint64_t minimumTime);
    ~UpdateLinkDialog() override;

    QString description() const;
    // The expiry shown when it was edited, else the one passed in (microseconds).
    uint64_t expiry() const;

    std::unique_ptr<Ui::UpdateLinkDialog> ui;
    uint64_t mInitialExpiry = 0;
    bool mExpiryEdited = false;

private:
    ScrollablePropertyWidget* mFrame = nullptr;
};
