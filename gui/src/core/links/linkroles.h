#pragma once

#include <QtCore/qnamespace.h>

// Item data roles of the two link lists. Link cells keep their raw value in LinkValueRole, which
// is also what the lists sort by.
enum LinkRoles : int {
    LinkValueRole = Qt::UserRole + 1,   // 257
    LocationIdRole = Qt::UserRole + 2,  // group rows: the Location the group stands for
    HostAddressRole = Qt::UserRole + 3, // group rows: the listing's host; link column 2: "linkAddress"
    PermissionsRole = Qt::UserRole + 4, // shared-folder permission columns: the whole mask
    ApiVersionRole = Qt::UserRole + 5,  // group rows: the server's API version
    WebLinkIdRole = Qt::UserRole + 6,   // download links, column 2: the web-link id
};

// Columns both lists share.
enum LinkColumn : int {
    LocationColumn = 0,
    ValidColumn = 1,
    TokenColumn = 2,
    OwnerColumn = 3,
    PassphraseColumn = 4,
    CreatedColumn = 5,
    ExpiryColumn = 6,
};
