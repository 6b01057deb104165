#pragma once

#include "ui/links/linkstreeview.h"

// The list of shared folders; sharing again opens the shared folder's message. Servers of API
// version 33 or older cannot update a shared folder.
class UploadLinksTreeView : public LinksTreeView {
    Q_OBJECT
public:
    static constexpr int kLastVersionWithoutUpdate = 33;

    explicit UploadLinksTreeView(QWidget* parent = nullptr);

    void shareSelectedLink() override;

protected:
    bool canUpdate(const QModelIndex& linkRow) const override;
};
