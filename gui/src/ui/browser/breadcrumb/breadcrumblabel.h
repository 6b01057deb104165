#pragma once

#include <QLabel>

// The crumb row of the breadcrumb bar: links for the upper folders, and a click beside them.
class BreadCrumbLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
