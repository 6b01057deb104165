#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Ui {
class CreateTransferFromLinkDialog;
}
class MultiState;
class ScrollablePropertyWidget;

// The dialog in which the user pastes or confirms one of the application's links and completes
// it: the passphrase and, for a download, the local folder to receive it in. The Test Connection
// link runs the connection test on the link and comes back. It starts nothing itself; the caller
// acts on the result.
class CreateTransferFromLinkDialog : public QDialog {
    Q_OBJECT
public:
    // Link kinds, as flag bits.
    enum Kind { DownloadLink = 1, SharedFolderLink = 2, ConnectLink = 4 };

    struct Result {
        int exec = 0; // 1 when accepted
        QUrl link;
        QString targetFolder;
        QByteArray passphrase; // protected form (PrivateString); empty for none
        std::map<std::string, QString> metadata; // "name", "description"
    };

    // Lets the user type or paste a link of the given kinds, watching the clipboard for one.
    static Result getLink(int kinds, QWidget* parent);
    // Shows the given link read-only.
    static Result getLinkFor(int kinds, const QUrl& link, QWidget* parent);

    // For tests of the callers: answers in place of the dialogs (kinds, the given URL or empty,
    // parent).
    using Runner = std::function<Result(int kinds, const QUrl& url, QWidget* parent)>;
    static void setRunner(Runner runner);

    CreateTransferFromLinkDialog(int kinds, QWidget* parent);
    ~CreateTransferFromLinkDialog() override;

    void accept() override;

    // The dialog's runs, with the Test Connection detours in between.
    Result run();
    // The clipboard's trimmed text when it is a link of an allowed kind; Paste follows it.
    void checkClipboard();
    void pasteLink();
    // Shows the given link read-only, without the Paste button.
    void showFixedLink(const QUrl& link);

    std::unique_ptr<Ui::CreateTransferFromLinkDialog> ui;

private:
    void setupFields();
    void setupTestLink();
    void setupTargetFolder();
    void applyKinds(int kinds);
    void onLinkChanged(const QString& text);
    void updateOkButton();
    void showLayout(const QString& title, int height, bool passphrase, bool target, bool testLink);
    void requestTest();
    void runConnectionTest();

    bool mTestRequested = false;
    ScrollablePropertyWidget* mFrame = nullptr;
    QUrl mLink;
    QString mTargetFolder;
    QByteArray mPassphrase;
    QString mLinkTitle;
    int mKinds = 0;
    // The kind the link field holds now, 0 for none.
    int mCurrentKind = 0;
    MultiState* mInputState = nullptr;
};
