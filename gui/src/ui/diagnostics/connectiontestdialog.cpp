/*
 * Shows a modal window that runs a ConnectionTest against one server and lists a result for each
 * stage, followed by a report. The target comes from setLocation() or, for a link, from
 * setSharedLink(), which builds a transient Location whose identity may still need confirming.
 * runTests() clears old results, lets confirmLinkServer() settle the identity and starts the test
 * thread, which answers through onResultAvailable() and onTestFinished(). The start button also
 * holds the state: it is disabled until a target is set and while a test runs.
 */
#include "ui/diagnostics/connectiontestdialog.h"

#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/diagnostics/connectiontest.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationsui.h"
#include "core/values/linkurl.h"
#include "core/values/privatestring.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui_connectiontestdialog.h"
#include "widgets/theme/themecolors.h"

#include "arch/Logger.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

using connection_test::Stage;

constexpr uint16_t kDefaultApiPort = 8886;

// Source texts of one result row; createRows() passes both through tr().
struct RowText {
    const char* title;
    const char* toolTip;
};

// The order has to follow connection_test::Stage, because onResultAvailable() uses the stage as
// the row index. createRows() compares only the counts, so two swapped rows would go unnoticed.
const RowText kRows[] = {
    {"Connectivity", "Attempts to establish a connection to a Velmorant server."},
    {"Server info", "Retrieve information about the server, and ensure that it is compatible with the client."},
    {"Credentials", "Authorize access to the server with the location's user name and password."},
    {"Discovery",
     "<p>Verify that the sender and receiver can see each other's IP addresses and ports.</p><p>This test will attempt "
     "to establish an outbound communication path through any network routers or firewalls.</p><p>If this test fails, "
     "then there might be a firewall present on the network that is blocking Velmorant's connectivity to the "
     "Internet.</p><p>As a possible remedy, enable <i>NAT Traversal</i> in the application settings.</p>"},
    {"Ping", "<p>Verify that the sender and receiver can exchange data over UDP.</p>"},
    {"Upload", "<p>Verify that the sender can successfully negotiate an upload transfer to the receiver.</p>"},
    {"Download", "<p>Verify that the sender can successfully negotiate a download transfer from the receiver.</p>"},
};

// Only download and open links count; a connect link is refused by setSharedLink().
bool isLinkOf(const QUrl& url)
{
    return isLinkUrl(url, LinkAction::Download, 0) || isLinkUrl(url, LinkAction::Open, 0);
}

} // namespace

ConnectionTestDialog::ConnectionTestDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConnectionTestDialog>())
{
    if (!parent)
        LOG_ASSERT_MSG("parent");
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);

    // The generated form is set up on a hidden helper widget, and its three sections then move
    // into the scrolling frame, where addWidget() gives them a new parent.
    QWidget* inner = new QWidget(this);
    ui->setupUi(inner);
    inner->hide();
    createRows();
    // The title and result columns follow their contents, header text included.
    ui->results->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->results->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The style sheet draws header labels heavier than the size hints measure them.
    QFont heavy = ui->results->header()->font();
    heavy.setBold(true);
    const int padding = 24;
    ui->results->header()->setMinimumSectionSize(QFontMetrics(heavy).horizontalAdvance(tr("Result")) + padding);

    mFrame = new ScrollablePropertyWidget(QStringLiteral("Connection Test"), this);
    mFrame->mContentLayout->addWidget(ui->TestsSection);
    mFrame->mContentLayout->addWidget(ui->ReportSection);
    mFrame->mContentLayout->addWidget(ui->RunSection);
    mFrame->finishScroll();
    setLayout(mFrame->mMainLayout);
    placeDialog(parent);

    connect(ui->startTestButton, &QToolButton::clicked, this, &ConnectionTestDialog::runTests);
    // There is no target yet; setLocation() or a valid setSharedLink() enables the button.
    ui->startTestButton->setEnabled(false);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    StatusHub::relay(this);
}

ConnectionTestDialog::~ConnectionTestDialog()
{
    // Asks a running test to stop but does not wait for it. The signal has to go out here, while
    // the connections to the test still exist; with no test it reaches nobody.
    emit cancelTest();
}

void ConnectionTestDialog::createRows()
{
    QList<QTreeWidgetItem*> rows;
    for (const RowText& text : kRows) {
        auto* row = new QTreeWidgetItem(QStringList{tr(text.title), QString(), QString()});
        row->setToolTip(0, tr(text.toolTip));
        rows.append(row);
    }
    // With a different count, a stage could have no row or a row no stage, so this is fatal rather
    // than a warning.
    if (rows.size() != static_cast<int>(Stage::Max))
        LOG_FATAL_MSG("rows.size() == static_cast<int>(connection_test::Stage::Max)");
    ui->results->addTopLevelItems(rows);
    // Every row stays in view when the window is small; the report gives way instead.
    const int rowsHeight = ui->results->sizeHintForRow(0) * ui->results->topLevelItemCount();
    // With seven rows of 20 pixels, a header of 24 and a frame of 1 this gives 24 + 140 + 2 = 166.
    const int height = ui->results->header()->sizeHint().height() + rowsHeight + 2 * ui->results->frameWidth();
    // Only raises the minimum, so a larger one set in the form is kept.
    ui->results->setMinimumHeight(std::max(ui->results->minimumHeight(), height));
}

void ConnectionTestDialog::placeDialog(QWidget* parent)
{
    const QSize base(700, 520);
    const QSize larger(700, 800);
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // An area of 1920 by 1080 leaves 1220 and 280 pixels, enough for the larger size; one of 1366
    // by 768 is 32 pixels too low. Without a screen the empty rectangle fails the test too.
    const bool roomy = area.width() - larger.width() > 80 && area.height() - larger.height() > 40;
    restoreDialogGeometry(this, parent, base, roomy ? larger : QSize());
}

// Applies from the next test on, because runTests() hands both values over before it starts one.
void ConnectionTestDialog::setPingLimits(int timeLimitMs, int pollIntervalMs)
{
    mPingTimeLimitMs = timeLimitMs;
    mPingPollIntervalMs = pollIntervalMs;
}

void ConnectionTestDialog::setLocation(const Location& location)
{
    mLocation = location;
    // A pending confirmation or skip reason from an earlier setSharedLink() must not carry over to
    // this Location.
    mLinkIdentityPending = false;
    mDownloadSkipReason.clear();
    QString title = tr("Testing %1").arg(location.mName.isEmpty() ? QStringLiteral("<i>unnamed location</i>")
                                                                   : location.mName.toHtmlEscaped());
    if (!location.mAddress.isEmpty())
        title += QStringLiteral(" (%1)").arg(location.mAddress.toHtmlEscaped());
    mFrame->setTitle(title);
    ui->startTestButton->setEnabled(true);
}

void ConnectionTestDialog::setSharedLink(const QString& link, const QString& passphrase)
{
    const QUrl url(link);
    if (!isLinkOf(url)) {
        mFrame->setTitle(tr("Invalid link: %1").arg(shownUrlText(url).toHtmlEscaped()));
        // mLocation still holds any earlier target here; the disabled button is what keeps
        // runTests() from testing it.
        ui->startTestButton->setEnabled(false);
        return;
    }
    Location location;
    location.mId = QUuid::createUuid();
    location.mTransient = true;
    location.mName = tr("Shared link");
    location.mAddress = url.host(QUrl::FullyDecoded);
    // QUrl gives -1 for a link without a port, which then gets the default.
    location.mApiControlPort = url.port() > 0 ? uint16_t(url.port()) : kDefaultApiPort;
    location.mLogin = LoginCredentials(true, linkToken(url).toStdString(), std::string(),
                                       PrivateString::encryptQString(passphrase));
    // Only this machine (plain 127.0.0.1) needs no identity; any other server is checked, and the
    // user confirms what it presents, before the token and passphrase go out.
    location.mVerifyHostIdentity = location.mAddress != QLatin1String("127.0.0.1");
    mLocation = location;
    // The address was compared as text, so "localhost" has to be confirmed like any other server.
    mLinkIdentityPending = location.mVerifyHostIdentity;
    mDownloadSkipReason.clear();
    // A download link's login may fetch only the link's own files, and each fetch counts against
    // the link's limit: a test file cannot go that way.
    if (linkAction(url) == LinkAction::Download)
        mDownloadSkipReason = tr("Not applicable to a download link: it sends only the files it was made for, and "
                                 "each download counts against its limit. Download through the link to try it.");
    mFrame->setTitle(tr("Testing link: %1").arg(shownUrlText(url).toHtmlEscaped()));
    ui->startTestButton->setEnabled(true);
}

// Asks the user to confirm the link server's identity. False when the user cancelled: then
// nothing is sent. A user who chose to go on without checking gets the test, but this machine's
// server hands that server no login, so the download is not tried.
bool ConnectionTestDialog::confirmLinkServer()
{
    // Confirmation is needed once per link: after it succeeds, further runs do not ask again.
    if (!mLinkIdentityPending)
        return true;
    // The user's choice is made on a copy, so cancelling leaves mLocation as it was and the next
    // run asks again.
    Location checked = mLocation;
    LocationsUi* locations = Seam<LocationsUi>::get();
    // Without a registered LocationsUi nobody can be asked, and that counts as not confirmed.
    if (!locations || !locations->confirmLinkIdentity(checked)) {
        ui->report->setPlaceholderText(
            tr("   The link's server identity was not confirmed, so nothing was sent to it."));
        return false;
    }
    mLocation = checked;
    mLinkIdentityPending = false;
    if (!mLocation.mVerifyHostIdentity)
        mDownloadSkipReason = tr("Not run: the link server's identity is not verified, so this machine's server "
                                 "gives it no login.");
    return true;
}

void ConnectionTestDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Queued, so that the tests begin from the event loop and the confirmation runTests() may ask
    // for does not open inside the show event.
    if (!mLocation.mName.isEmpty() && !mLocation.mAddress.isEmpty() && mLocation.mApiControlPort != 0)
        QMetaObject::invokeMethod(this, &ConnectionTestDialog::runTests, Qt::QueuedConnection);
}

void ConnectionTestDialog::runTests()
{
    // The queued call from showEvent() does not go through the button, so a refused link or a
    // running test has to be caught here.
    if (!ui->startTestButton->isEnabled())
        return;
    ui->report->setPlaceholderText(tr("   Running Tests..."));
    for (int row = 0; row < ui->results->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ui->results->topLevelItem(row);
        item->setText(1, QString());
        item->setText(2, QString());
        item->setToolTip(2, QString());
    }
    ui->report->clear();
    // Comes before the button is disabled, so a user who cancels can press it again.
    if (!confirmLinkServer())
        return;
    ui->startTestButton->setText(tr("Running Tests..."));
    ui->startTestButton->setEnabled(false);

    // Created without a parent, so closing the dialog does not destroy the test while its thread
    // is still running.
    auto* test = new ConnectionTest;
    connect(test, &ConnectionTest::resultAvailable, this, &ConnectionTestDialog::onResultAvailable);
    connect(test, &ConnectionTest::testFinished, this, &ConnectionTestDialog::onTestFinished);
    // The Locations list shows what the test learnt of the server (a link's Location is not listed).
    // Guarded: the application's end may delete a test while this call waits in the queue.
    const QPointer<ConnectionTest> guarded(test);
    // The id is copied now, so the version is filed under the Location that was tested even if
    // mLocation changes meanwhile.
    connect(test, &ConnectionTest::serverVersionRead, this, [guarded, id = mLocation.mId] {
        if (!guarded)
            return;
        const ConnectionTest::ServerVersion read = guarded->serverVersion();
        if (LocationModel* locations = LocationModel::sSingleton)
            locations->setServerVersion(id, read.version, read.build);
    });
    // Direct, so the request is made during the destructor's emit; requestInterruption() may be
    // called from another thread.
    connect(this, &ConnectionTestDialog::cancelTest, test, &QThread::requestInterruption, Qt::DirectConnection);
    // The target, skip reason and limits have to be in place before start(), when the thread may
    // begin to read them.
    test->setLocation(mLocation);
    test->setDownloadSkipReason(mDownloadSkipReason);
    test->setPingLimits(mPingTimeLimitMs, mPingPollIntervalMs);
    test->start(QThread::InheritPriority);
}

void ConnectionTestDialog::onResultAvailable(const connection_test::ResultRef& result)
{
    // A null result is ignored, as is a stage without a row, for which topLevelItem() gives null.
    QTreeWidgetItem* row = result ? ui->results->topLevelItem(result->stage) : nullptr;
    if (!row)
        return;
    // Skipped is tested first, so such a stage shows as a warning whatever its passed flag says.
    const char* colour = result->skipped ? "status_warn" : result->passed ? "status_ok" : "status_error";
    row->setText(1, result->skipped ? tr("skipped") : result->passed ? tr("pass") : tr("fail"));
    row->setForeground(1, QBrush(AppTheme::color(colour)));
    row->setText(2, result->details);
    // A tooltip may take its text for rich text; the conversion keeps a "<" in the details
    // literal.
    row->setToolTip(2, Qt::convertFromPlainText(result->details));
    ui->results->resizeColumnToContents(1);
}

void ConnectionTestDialog::onTestFinished(const QString& log, const QString& locationName)
{
    ui->report->setHtml(log);
    // textCursor() returns a copy, so the moved cursor has to be set back before the view can
    // scroll to the end of the report.
    QTextCursor cursor = ui->report->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->report->setTextCursor(cursor);
    ui->report->ensureCursorVisible();
    ui->startTestButton->setText(tr("Run Tests"));
    // The button comes back only here after a run, so a test has to emit testFinished() on failure
    // as well.
    ui->startTestButton->setEnabled(true);
    emit statusMessage(StatusMessage(tr("Connection test for location %1 complete.").arg(locationName).simplified()));
}

// Returns when the dialog is closed. The dimmer is made first and so destroyed last, after the
// dialog; the tests start by themselves once the dialog is shown with a complete Location.
void runConnectionTestDialog(const Location& location, QWidget* parent)
{
    ModalDimmer dimmer;
    ConnectionTestDialog dialog(parent);
    dialog.setLocation(location);
    dialog.exec();
}
