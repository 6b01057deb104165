#pragma once

#include <QComboBox>

namespace qv {

// A combo box that never changes its item on a wheel turn (the page around it scrolls instead)
// and signals around opening its popup.
class NoWheelComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NoWheelComboBox(QWidget* parent = nullptr);

    void showPopup() override;

signals:
    void aboutToShowPopup(qv::NoWheelComboBox& comboBox);
    void afterShowPopup(qv::NoWheelComboBox& comboBox);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace qv
