#pragma once

#include "widgets/src/nowheelcombobox.h"

#include <QIcon>
#include <QUuid>

class LocationControls;

// The Location picker at the top of a Location panel. It paints its own face, an ellipsis and the
// Location's name; a press on the ellipsis opens the action popup instead of the list. Edit, test
// and configure run from here; disconnecting is left to the panel.
class LocationComboBox : public qv::NoWheelComboBox {
    Q_OBJECT
public:
    static constexpr int kIdRole = Qt::UserRole + 1;
    // Presses left of this x open the popup; the name is drawn from here on.
    static constexpr int kTextStartX = 56;

    explicit LocationComboBox(QWidget* parent = nullptr);

    QUuid currentLocationId() const;
    void setCurrentLocationId(const QUuid& id);
    LocationControls* controls() const { return mControls; }

signals:
    void requestDisconnect();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openControls();
    void editLocation();
    void testLocation();
    void configureLocation();

    QIcon mEllipsisIcon;
    LocationControls* mControls;
};
