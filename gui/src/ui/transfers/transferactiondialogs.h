#pragma once

#include "core/transfers/transferactions.h"

class QWidget;

// The transfer actions that ask first or open a window, shared by the transfers page and the
// tray popup. The questions go through Seam<UserQuestions>; only a Yes acts, id by id.
void confirmAndDeleteTransfers(QWidget* parent, const TransferIds& ids);
void confirmAndDeleteRecvTransfers(QWidget* parent, const TransferIds& ids);
void confirmAndCancelTransfers(QWidget* parent, const TransferIds& ids);
void runIntegrityCheck(QWidget* parent, const std::string& id);
