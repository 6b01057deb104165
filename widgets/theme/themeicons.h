#pragma once

#include <QIcon>
#include <QString>

// Themed icons: QtGui only, like the colour table.
namespace AppTheme {

// The image path for the current variant (light images live in folders of their own).
QString iconPath(const QString& path);

// An icon that reloads its images from the current variant's folder after a switch.
QIcon icon(const QString& path);

} // namespace AppTheme
