#pragma once

#include <QStandardItemModel>

// Stands in for the outgoing transfers model until the transfer monitor is built.
class TransfersModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit TransfersModel(QObject* parent = nullptr) : QStandardItemModel(parent) {}
};
