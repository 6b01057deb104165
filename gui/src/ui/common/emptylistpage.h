#pragma once

class QString;
class QWidget;

// A page that says a list is empty, its text centred.
QWidget* makeEmptyListPage(const QString& text, QWidget* parent);
