/*
 * Numbers the columns that only download links have and overrides the hook that fills them.
 */
#pragma once

#include "core/links/linksmodel.h"

// The download links of every server, 12 columns.
class DownloadLinksModel : public LinksModel {
    Q_OBJECT
public:
    // Values are positions in the header list, so both must change together.
    enum Column : int {
        DownloadsColumn = 7,
        LimitColumn = 8,
        FileCountColumn = 9,
        SizeColumn = 10,
        DescriptionColumn = 11,
        ColumnCount = 12
    };

    explicit DownloadLinksModel(QObject* parent = nullptr);

protected:
    QList<QStandardItem*> linkCells(const SharedLinkInfo& link, uint64_t nowMs) const override;
};
