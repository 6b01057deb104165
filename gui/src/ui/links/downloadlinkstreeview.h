#pragma once

#include "ui/links/linkstreeview.h"

// The list of download links; sharing again opens the download link's message.
class DownloadLinksTreeView : public LinksTreeView {
    Q_OBJECT
public:
    explicit DownloadLinksTreeView(QWidget* parent = nullptr);

    void shareSelectedLink() override;
};
