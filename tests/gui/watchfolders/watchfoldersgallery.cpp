// Shows the watch-folders page (with entries and empty) and the automation dialog (create and
// edit) in the dark and the light theme and saves a screenshot of each as PNG. Run it under a
// display server, e.g.
//   xvfb-run -a -s "-screen 0 1400x900x24" build/tests/watchfoldersgallery <output folder>
#include "pagefixture.h"

#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "ui/common/validatedlineedit.h"
#include "ui/watchfolders/watchfolderautomationdialog.h"
#include "ui/watchfolders/watchfolderstreeview.h"
#include "ui/watchfolders/list/watchfolderslist.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "ui_watchfolderautomationdialog.h"
#include "widgets/src/application.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// Ten rounds with 20 ms sleeps take at least 200 ms. The sleeps let short timers and follow-up
// layout or paint events come due for the next round; a single pass would handle little more than
// what is already queued.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Renders the widget through grab instead of reading the screen, so overlapping windows do not
// show in the picture. The path's suffix picks the image format; an empty pixmap or a failed write
// gives false.
bool saveScreenshot(QWidget* window, const QString& path)
{
    const QPixmap shot = window->grab();
    return !shot.isNull() && shot.save(path);
}

// Returns the id by which entries refer to this Location. With token set, the login carries the
// token and an empty password. The default mask has all 64 bits set, so a caller passes one only
// to take rights away.
QUuid addLocation(LocationModel& model, const QString& name, const QString& address, bool token,
                  uint64_t permissions = ~uint64_t(0))
{
    Location location;
    location.mName = name;
    location.mAddress = address;
    location.mApiControlPort = 1;
    location.mLogin = token ? LoginCredentials(true, "tok-5f1e0c9a7b2d-4c1aQ7ZX", "", {})
                            : LoginCredentials(false, "alice", "", PrivateString::encryptString("pw"));
    location.mPermissions = permissions;
    model.appendLocation(location);
    return location.mId;
}

// A handful of entries in the states the page shows.
void fill(WatchFoldersWidget* page, const QUuid& studio, const QUuid& archive, const QUuid& shared,
          const QString& existing)
{
    using page_test::makeEntry;
    WatchFolderEntryPtr ok = makeEntry(studio, QStringLiteral("/projects/dailies"), existing, 0);
    ok->status = QStringLiteral("OK");
    ok->lastSync = QDateTime::currentDateTimeUtc().addSecs(-300);
    // The duration counts seconds, here 14 * 86400 = 1209600, and its text is a separate field, so
    // both have to be set to the same span.
    ok->duration = 14 * 86400;
    ok->durationStr = QStringLiteral("2w");
    // Shares its remote folder with the entry above, so the page shows two entries under one
    // folder, and points at a local folder that is not created here.
    WatchFolderEntryPtr failed = makeEntry(studio, QStringLiteral("/projects/dailies"), QStringLiteral("/gone/away"), 1);
    failed->status = QStringLiteral("Failed: Error");
    failed->lastSync = QDateTime::currentDateTimeUtc().addSecs(-60);
    failed->ignoreSentFiles = true;
    failed->excludePattern = QStringLiteral("*.tmp");
    WatchFolderEntryPtr expired = makeEntry(archive, QStringLiteral("/vault/2025"), existing, 0);
    // Created three days ago with one day to live, so it ran out two days ago.
    expired->createTime = QDateTime::currentDateTimeUtc().addDays(-3);
    expired->duration = 86400;
    expired->durationStr = QStringLiteral("1d");
    expired->status = QStringLiteral("Expired");
    WatchFolderEntryPtr held = makeEntry(archive, QStringLiteral("/vault/incoming"), existing, 1);
    held->enabled = false;
    held->retryTimer.reset(new QTimer);
    // A minute is far longer than the wait before a screenshot, so the retry is still pending when
    // the picture is taken.
    held->retryTimer->start(60000);
    WatchFolderEntryPtr byToken = makeEntry(shared, QStringLiteral("/drop"), existing, 0);
    // Has to equal the token of the shared Location's login, because the list masks a remote user
    // that is the token itself.
    byToken->watchUserName = QStringLiteral("tok-5f1e0c9a7b2d-4c1aQ7ZX");
    byToken->propagateSrcDeletion = true;
    byToken->urgency = QStringLiteral("high");
    for (const WatchFolderEntryPtr& entry : {ok, failed, expired, byToken})
        page->mActiveEntries[entry->watchLocationId].insert(entry->watchFolder, entry);
    page->mOnHoldEntries[held->watchLocationId].insert(held->watchFolder, held);
    page->refreshView();
    // Has to follow refreshView, since a rebuild forgets which rows were expanded. The column
    // widths come last because the tree measures the rows that are laid out, and collapsed
    // children are not.
    page->mList->view()->expandAll();
    for (int column = 0; column < 19; ++column)
        page->mList->view()->resizeColumnToContents(column);
}

// Leaves the mode at its default and types the sample values into the line edits, whereas editForm
// hands over an entry for the dialog to read.
std::unique_ptr<WatchfolderAutomationDialog> createForm(const QUuid& location)
{
    WatchfolderAutomationDialog::Params params;
    params.locationId = location;
    params.path = QStringLiteral("/projects/dailies");
    auto dialog = std::make_unique<WatchfolderAutomationDialog>(nullptr, params);
    dialog->ui->ServerConnectedFolder_LineEdit->lineEdit()->setText(QStringLiteral("/home/alice/dailies"));
    dialog->ui->exclusionLineEdit->lineEdit()->setText(QStringLiteral("*.tmp, */cache"));
    return dialog;
}

std::unique_ptr<WatchfolderAutomationDialog> editForm(const QUuid& location)
{
    WatchFolderEntryPtr entry = page_test::makeEntry(location, QStringLiteral("/projects/dailies"),
                                                     QStringLiteral("/home/alice/dailies"), 1);
    entry->durationStr = QStringLiteral("2w");
    entry->duration = 14 * 86400;
    entry->includePattern = QStringLiteral("*.mov, *.mp4");
    WatchfolderAutomationDialog::Params params;
    params.mode = WatchfolderAutomationDialog::Edit;
    params.entry = entry;
    return std::make_unique<WatchfolderAutomationDialog>(nullptr, params);
}

} // namespace

int main(int argc, char** argv)
{
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);
    QTemporaryDir settings;
    // Redirects the user's settings before a page or dialog exists, so the run works on an empty
    // temporary store. The directory object lives until main returns, after the widgets are gone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QTemporaryDir local;
    const QString existing = local.path() + QStringLiteral("/dailies");
    QDir().mkpath(existing);

    LocationModel model;
    const QUuid studio = addLocation(model, QStringLiteral("Studio"), QStringLiteral("127.0.4.20"), false);
    const QUuid archive = addLocation(model, QStringLiteral("Archive"), QStringLiteral("archive.example"), false);
    const QUuid shared = addLocation(model, QStringLiteral("Partner drop"), QStringLiteral("127.0.113.7"), true);
    // Every download right, no upload.
    const QUuid downloader = addLocation(model, QStringLiteral("Review"), QStringLiteral("127.0.4.21"), false, 0x1801FFE0);

    int failures = 0;
    const auto save = [&failures, &outputFolder](QWidget* window, const char* name, const char* variant) {
        window->show();
        settle();
        // One arg call with three values fills the places in a single pass, so a percent sign in
        // the folder name is left alone. A result is gallery/page-empty-dark.png.
        const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder, QLatin1String(name), QLatin1String(variant));
        if (!saveScreenshot(window, path)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            // A failed picture is counted and the run goes on, so the remaining ones are still
            // written; the count decides the exit code.
            ++failures;
        }
        window->hide();
    };
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        // Applied before the widgets of this round are built, so they are created under the theme
        // they are shown in.
        app.applyTheme(variant);
        const char* variantName = variant == AppTheme::Dark ? "dark" : "light";
        {
            page_test::TestHost host;
            host.setGeometry(20, 20, 1360, 420);
            host.makePage();
            save(&host, "page-empty", variantName);
        }
        {
            page_test::TestHost host;
            host.setGeometry(20, 20, 1360, 420);
            WatchFoldersWidget* page = host.makePage();
            // Lets work queued while the page was built run on the empty page, before the entries
            // go into its maps.
            settle();
            fill(page, studio, archive, shared, existing);
            save(&host, "page-entries", variantName);
        }
        std::unique_ptr<WatchfolderAutomationDialog> create = createForm(studio);
        save(create.get(), "dialog-create", variantName);
        std::unique_ptr<WatchfolderAutomationDialog> edit = editForm(studio);
        save(edit.get(), "dialog-edit", variantName);
        // A login without the upload right: the note under the direction says so.
        std::unique_ptr<WatchfolderAutomationDialog> downloadOnly = createForm(downloader);
        save(downloadOnly.get(), "dialog-create-no-upload", variantName);
    }
    return failures == 0 ? 0 : 1;
}
