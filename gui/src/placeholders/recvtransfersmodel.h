#pragma once

#include <QStandardItemModel>

// Stands in for the incoming transfers model until the transfer monitor is built.
class RecvTransfersModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit RecvTransfersModel(QObject* parent = nullptr) : QStandardItemModel(parent) {}
};
