#pragma once

#include "core/links/linksmodel.h"

// The shared folders of every server, 14 columns.
class UploadLinksModel : public LinksModel {
    Q_OBJECT
public:
    enum Column : int {
        UploadColumn = 7,
        DownloadColumn = 8,
        FileChangeColumn = 9,
        DownloadLinkColumn = 10,
        AutomationColumn = 11,
        SharedFolderColumn = 12,
        DescriptionColumn = 13,
        ColumnCount = 14
    };

    // The permission bits each column asks for, all of them.
    static constexpr uint64_t kUploadMask = uint64_t(1) << 62;
    static constexpr uint64_t kDownloadMask = 402784224;       // bits 5 to 16, 27 and 28
    static constexpr uint64_t kFileChangeMask = 0x19;          // bits 0, 3 and 4
    static constexpr uint64_t kDownloadLinkMask = 0x1E0000;    // bits 17 to 20
    static constexpr uint64_t kAutomationMask = 16106127840ull; // bits 5 to 8 and 30 to 33

    explicit UploadLinksModel(QObject* parent = nullptr);

protected:
    QList<QStandardItem*> linkCells(const SharedLinkInfo& link, uint64_t nowMs) const override;
};
