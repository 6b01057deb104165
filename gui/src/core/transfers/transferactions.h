#pragma once

#include <QString>
#include <QUrl>

#include <string>
#include <vector>

namespace monitor {
struct Transfer;
}

// What the selected transfers allow, in the order the actions use them.
struct TransferActionFlags {
    bool canOpen = false;
    bool canCheckIntegrity = false;
    bool canResume = false;
    bool canSuspend = false;
    bool hasSelection = false;
    bool canCancel = false;
    bool canRetry = false;
};

enum TransferListKind { OutgoingKind = 0, IncomingKind = 1 };

using TransferIds = std::vector<std::string>;

// The transfer actions the transfers page and the tray popup share. They read the monitor's
// current records and only queue commands through it; the confirmations live with the windows.
TransferActionFlags transferActionAvailability(const TransferIds& ids, int kind);

void suspendTransfers(const TransferIds& ids);
void resumeTransfers(const TransferIds& ids);
void suspendRecvTransfers(const TransferIds& ids);
void resumeRecvTransfers(const TransferIds& ids);
void retryTransfers(const TransferIds& ids);
void openTransferFolder(const std::string& id);

bool isReceivedLocally(const std::string& id);
// The paragraph added to a delete or cancel question when a wrangler login acts on transfers of
// other users; empty otherwise.
QString wranglerNote(const TransferIds& ids);

// The record may be sent again by the login that reads it; requireReceiver also asks for the
// receiving Location, which the availability check needs and a plain re-send does not.
bool mayResend(const monitor::Transfer& transfer, bool requireReceiver);
// The record qualifies for the integrity check: complete, its file list fetched, both servers
// new enough and both Locations known.
bool qualifiesForIntegrityCheck(const monitor::Transfer& transfer);
// The file URL of an existing local directory at path, or an empty URL.
QUrl localFolderUrl(const QString& path);
