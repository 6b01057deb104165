#pragma once

#include <QScrollArea>

class QComboBox;
class ServersFilter;
class TransferValueFilters;

namespace zx {
class FlagComboBox;
}

// The transfers page's header row: the servers, the direction, the value filters of the lists,
// "Reset View" and the search box. It scrolls sideways when the page is too narrow for it.
class TransfersHeader : public QScrollArea {
    Q_OBJECT
public:
    explicit TransfersHeader(QWidget* page);

    QComboBox* direction() const { return mDirection; }
    ServersFilter* serversFilter() const { return mServersFilter; }
    TransferValueFilters* valueFilters() const { return mValueFilters; }

    // An explicit minimum width lets a crowded header squeeze the direction box below what its
    // items need; the minimum follows the widest item in the styled font.
    void fitDirectionWidth();

private:
    void fitHeight();
    void onDirectionChanged(int index);

    QComboBox* mDirection = nullptr;
    zx::FlagComboBox* mUrgencies = nullptr;
    ServersFilter* mServersFilter = nullptr;
    TransferValueFilters* mValueFilters = nullptr;
};
