#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Stands in for the link dialog of the send-and-receive page until it is built: getLink asks for
// a pasted link, getLinkFor asks whether to follow the given one. Neither asks for a target
// folder or a passphrase yet.
class CreateTransferFromLinkDialog {
public:
    // Link kinds, as flag bits.
    enum Kind { DownloadLink = 1, SharedFolderLink = 2, ConnectLink = 4 };

    struct Result {
        int exec = 0; // 1 when accepted
        QUrl link;
        QString targetFolder;
        QString passphrase;
        QMap<QString, QString> metadata; // "name", "description"
    };

    static Result getLink(int kinds, QWidget* parent);
    static Result getLinkFor(int kind, const QUrl& url, QWidget* parent);

    // For tests: answers in place of the dialogs (kinds, the given URL or empty, parent).
    using Runner = std::function<Result(int kinds, const QUrl& url, QWidget* parent)>;
    static void setRunner(Runner runner);
};
