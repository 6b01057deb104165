#pragma once

#include <QString>
#include <QStringList>

// What the user sees of a browser tree, kept across one reload.
struct ViewState {
    QStringList selectedNames;
    QStringList expandedPaths;
    QString currentName;
};
