#pragma once

#include <QStandardItemModel>

// The watch-folder list: Location rows, under each its watch-folder rows, under each one row per
// entry with its settings and run-time state in twenty columns. The page builds the rows.
class WatchFoldersModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Column {
        LocationColumn = 0,
        WatchFolderColumn,
        LocalFolderColumn,
        EnabledColumn,
        DescriptionColumn,
        RemoteUserColumn,
        LocalUserColumn,
        CreatedColumn,
        DirectionColumn,
        FrequencyColumn,
        ExpiryColumn,
        NoResendColumn,
        PropagateDeletionColumn,
        ExclusionColumn,
        InclusionColumn,
        UrgencyColumn,
        IndividuallyColumn,
        StatusColumn,
        LastSyncColumn,
        AuxDataColumn,
        ColumnCount
    };

    // The row key of a Location row (column 0) or a watch-folder row (column 1).
    static constexpr int RowKeyRole = Qt::UserRole + 1;
    // Text shown in place of the stored value (a masked token, say); the edit role keeps the value.
    static constexpr int DisplayOverrideRole = Qt::UserRole + 2;
    // On a Local Folder cell: the folder was missing on this machine when the row was built, so a
    // paint never looks at the disk.
    static constexpr int LocalFolderMissingRole = Qt::UserRole + 3;

    explicit WatchFoldersModel(QObject* parent = nullptr);
    ~WatchFoldersModel() override;

    // An entry row: its parent and grandparent are both valid.
    static bool isEntryRow(const QModelIndex& index);
};
