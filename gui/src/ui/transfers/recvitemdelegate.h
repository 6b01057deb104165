#pragma once

#include "ui/transfers/transferrowdelegate.h"

// Rows of the incoming list: coloured cells and the progress groove; no button.
class RecvItemDelegate : public TransferRowDelegate {
    Q_OBJECT
public:
    explicit RecvItemDelegate(QObject* parent = nullptr);
};
