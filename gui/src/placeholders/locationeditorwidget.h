#pragma once

#include <QWidget>

// Stands in for the Location manager page until it is built.
class LocationEditorWidget : public QWidget {
    Q_OBJECT
public:
    explicit LocationEditorWidget(QWidget* parent = nullptr);

    void restoreHeaderState();
    void saveHeaderState();

signals:
    void createNewLocation();
    void importLocation();
    void discoverLocation();
};
