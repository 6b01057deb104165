#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

// Gives a stand-in page a header with its title and a line saying it is not built yet.
QVBoxLayout* buildPlaceholderPage(QWidget* page, const QString& title);
