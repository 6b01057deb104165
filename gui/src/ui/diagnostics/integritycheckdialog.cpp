/*
 * Checks a transfer by listing its files at the source and the destination and judging both lists
 * together with the transfer's manifest. The constructor builds a waiting page and a result page,
 * then starts two requests whose answers arrive through queued signals. Each answer fills a list
 * shared with the model; when the second side is done, the verdict is shown, stored with the
 * transfer and made available for export. A failure or an empty manifest leaves the waiting page
 * up with a message. The destructor stops both requests.
 */
#include "ui/diagnostics/integritycheckdialog.h"

#include "core/browser/connection/fileslistrequest.h"
#include "core/common/apphelpers.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/diagnostics/integrityreport.h"
#include "core/diagnostics/integritysortproxymodel.h"
#include "core/monitor/transferstatus.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "widgets/src/application.h"
#include "widgets/src/itemdelegate.h"
#include "widgets/src/throbber.h"
#include "widgets/theme/themecolors.h"
#include "widgets/theme/themeicons.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {

// The checksums stretch, the result mark keeps its width, times and sizes fit their contents.
void setUpResultHeader(QHeaderView* header)
{
    using Column = FilesHashListModel::Column;
    // A stretched last section would ignore its own resize mode; this way only the two checksum
    // columns share the leftover width.
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(100);
    for (const int column : {Column::SourceChecksum, Column::DestinationChecksum})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    for (const int column : {Column::SourceModified, Column::SourceSize, Column::DestinationModified,
                             Column::DestinationSize})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Column::Result, QHeaderView::Fixed);
    // The checksum columns are absent because stretching sets their width. The two file name
    // columns were given no mode above, so they start at 150 and stay adjustable by the user.
    const std::pair<int, int> widths[] = {{Column::SourceFile, 150},      {Column::SourceModified, 120},
                                          {Column::SourceSize, 100},      {Column::DestinationFile, 150},
                                          {Column::DestinationModified, 120}, {Column::DestinationSize, 100},
                                          {Column::Result, 30}};
    for (const auto& [column, width] : widths)
        header->resizeSection(column, width);
}

const char kExportPathKey[] = "application/exportLocationsPath";
const char kBannerStyle[] = "background-color: palette(dark);";
// Sent with both listing requests and compared in readListing with the number an answer carries,
// so both places must use the same value.
const int kChecksumCommand = 2;

QString localTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Transfer times are microseconds; shown to the whole millisecond.
QString transferTimeText(uint64_t microseconds)
{
    // An unset time gives an empty text, so the summary shows a blank instead of a date near 1970.
    if (microseconds == kUnsetTime)
        return {};
    // For example, 1700000000123456 microseconds become 1700000000123 ms: the cast drops the
    // fraction, and the format then shows whole seconds in local time.
    return localTimeText(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(microseconds / 1000.0)));
}

// The banner is created without a parent; adding it to the layout hands it to the widget that owns
// the layout.
QLabel* addBanner(QVBoxLayout* layout, const QString& bannerName, const QString& titleName, const QString& title)
{
    auto* banner = new QFrame();
    banner->setObjectName(bannerName);
    banner->setMinimumHeight(56);
    banner->setStyleSheet(QString::fromLatin1(kBannerStyle));
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(16, 0, 16, 0);
    auto* titleLabel = new QLabel(title, banner);
    titleLabel->setObjectName(titleName);
    bannerLayout->addWidget(titleLabel);
    layout->addWidget(banner);
    return titleLabel;
}

// Takes two neighbouring cells, the caption at column and the value at column + 1, so callers pass
// 0 and 2 and the values land in 1 and 3. Returns the value label for filling in later.
QLabel* addField(QGridLayout* grid, int row, int column, const QString& name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name + QStringLiteral("Label"));
    auto* value = new QLabel();
    value->setObjectName(name + QStringLiteral("Value"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(label, row, column);
    grid->addWidget(value, row, column + 1);
    return value;
}

// Gives one path per manifest item, in manifest order and with duplicates kept; the flag picks the
// source or the destination side. The manifest pointer must not be null.
std::vector<std::string> manifestPaths(const monitor::ManifestFilesRef& manifest, bool source)
{
    std::vector<std::string> paths;
    paths.reserve(manifest->size());
    for (const monitor::ManifestItem& item : *manifest)
        paths.push_back((source ? item.srcPath : item.destPath).toStdString());
    return paths;
}

// The request gets no parent, so the dialog does not delete it as a child; it has to be told to
// stop instead.
FilesListRequest* makeListRequest(const Location& location)
{
    return new FilesListRequest(location.address().toStdString(), location.mApiControlPort, location.credentials(),
                                location.hostIdentityForCheck(), location.certificateCheck());
}

} // namespace

IntegrityCheckDialog::IntegrityCheckDialog(std::shared_ptr<monitor::Transfer> transfer, const Location& source,
                                           const Location& destination, QWidget* parent)
    : QDialog(parent)
    , mSource(source)
    , mDestination(destination)
    , mTransfer(std::move(transfer))
{
    Q_ASSERT(parent && mTransfer);
    setModal(true);
    // Without a window frame there is no border to drag, hence the size grip; the title and the
    // close signal come from mFrame.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    setWindowTitle(tr("Integrity Check"));

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("IntegrityCheckDialog"));
    mStack = new QStackedWidget(form);
    mStack->setObjectName(QStringLiteral("resultStackedWidget"));
    mStack->addWidget(buildPromptPage());
    mStack->addWidget(buildResultPage());
    QWidget* runSection = buildRunSection();
    // Needs mWarningIcon, which buildResultPage creates, so it cannot move above the page
    // building.
    updateIcons();
    // With another application type the cast gives null and the icons simply keep the look they
    // got above.
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &IntegrityCheckDialog::updateIcons);
    mWarningWidget->hide();

    mFrame = new ScrollablePropertyWidget(tr("Transfer Integrity Check"), this);
    mFrame->mContentLayout->addWidget(mStack);
    mFrame->finishScroll();
    // The buttons go into the main layout, not the content layout that holds the pages.
    mFrame->mMainLayout->addWidget(runSection);
    setLayout(mFrame->mMainLayout);
    const QSize larger(1000, 800);
    const QScreen* screen = parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableSize() : QSize();
    // The taller size needs more than 1080 x 840 of available screen: 1920 x 1040 gives 1000 x
    // 800, while 1366 x 728 gives 1000 x 600. With no screen the size is invalid and the smaller
    // one is taken.
    const bool roomy = available.width() > larger.width() + 80 && available.height() > larger.height() + 40;
    restoreDialogGeometry(this, parent, QSize(1000, 600), roomy ? larger : QSize(1000, 600));

    fillSummary();
    // Stays hidden until showResult, because the report is read from labels and rows that are
    // filled only there.
    mExportButton->hide();

    mModel = new FilesHashListModel(this);
    mProxy = new IntegritySortProxyModel(this);
    mProxy->setSourceModel(mModel);
    mProxy->setSortRole(FilesHashListModel::SortRole);
    mResultView->setModel(mProxy);
    auto* delegate = new zx::ItemDelegate(mResultView);
    delegate->elideModeRole = FilesHashListModel::ElideRole;
    delegate->paletteFromRole = true;
    delegate->paletteRole = FilesHashListModel::PaletteRole;
    mResultView->setItemDelegate(delegate);
    mResultView->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's current section, so the wanted start order,
    // by result and descending, is set after it.
    mResultView->sortByColumn(FilesHashListModel::Result, Qt::DescendingOrder);
    mResultView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Resize modes apply to existing sections, so the header is set up after the view has its
    // model.
    setUpResultHeader(mResultView->header());
    mCopyShortcut = new QShortcut(QKeySequence::Copy, this);
    mCopyShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(mCopyShortcut, &QShortcut::activated, this, &IntegrityCheckDialog::copySelectedRows);

    mThrobber = new zx::Throbber(2, this);
    mThrobber->attachLabel(mThrobberLabel);
    mStack->setCurrentIndex(0);

    // A transfer without a file list gets an empty one, so the later code can dereference
    // mManifest without a null check.
    mManifest = mTransfer->manifest.files ? mTransfer->manifest.files
                                          : std::make_shared<std::vector<monitor::ManifestItem>>();
    // Both lists are created once and then filled in place by readListing; showResult passes the
    // same objects to the model.
    mSourceListings = std::make_shared<std::vector<zx::velmorant::FileListing>>();
    mDestinationListings = std::make_shared<std::vector<zx::velmorant::FileListing>>();
    mSourceRequest = makeListRequest(mSource);
    mDestinationRequest = makeListRequest(mDestination);

    connect(mResultView, &QWidget::customContextMenuRequested, this, &IntegrityCheckDialog::onResultViewContextMenu);
    connect(mExportButton, &QPushButton::clicked, this, &IntegrityCheckDialog::exportReport);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(mCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    StatusHub::relay(this);
    // Comes last because an empty manifest calls showFailure right away, which uses the message
    // label and the throbber with its attached label.
    startChecks();
}

// The requests delete themselves once their threads have ended.
IntegrityCheckDialog::~IntegrityCheckDialog()
{
    mSourceRequest->stop();
    mDestinationRequest->stop();
}

QWidget* IntegrityCheckDialog::buildPromptPage()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("promptPage"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    mThrobberLabel = new QLabel(page);
    mThrobberLabel->setObjectName(QStringLiteral("throbber"));
    mThrobberLabel->setAlignment(Qt::AlignHCenter);
    mMessage = new QLabel(page);
    mMessage->setObjectName(QStringLiteral("message"));
    mMessage->setAlignment(Qt::AlignHCenter);
    // The message can come from a server answer; plain text shows any markup in it literally.
    mMessage->setTextFormat(Qt::PlainText);
    mMessage->setWordWrap(true);
    layout->addWidget(mThrobberLabel);
    layout->addWidget(mMessage);
    layout->addStretch();
    return page;
}

QWidget* IntegrityCheckDialog::buildSummary()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("infoSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    addBanner(layout, QStringLiteral("infoBanner"), QStringLiteral("infoTitle"), tr("Summary"));
    auto* formWidget = new QWidget(section);
    formWidget->setObjectName(QStringLiteral("formWidget"));
    auto* grid = new QGridLayout(formWidget);
    grid->setContentsMargins(24, 16, 24, 16);
    mSrcLocationValue = addField(grid, 0, 0, QStringLiteral("srcLocation"), tr("Source Location: "));
    mDstLocationValue = addField(grid, 0, 2, QStringLiteral("dstLocation"), tr("Destination Location: "));
    mTrfNameValue = addField(grid, 1, 0, QStringLiteral("trfName"), tr("Transfer Name: "));
    mTrfIdValue = addField(grid, 1, 2, QStringLiteral("trfId"), tr("Transfer Id: "));
    mTrfStartTimeValue = addField(grid, 4, 0, QStringLiteral("trfStartTime"), tr("Transfer Start Time: "));
    mTrfCompleteTimeValue = addField(grid, 4, 2, QStringLiteral("trfCompleteTime"), tr("Transfer Complete Time: "));
    mItgCheckTimeValue = addField(grid, 6, 0, QStringLiteral("itgCheckTime"), tr("Integrity Check Time: "));
    mItgCheckResultValue = addField(grid, 6, 2, QStringLiteral("itgCheckResult"), tr("Integrity Check Result: "));
    // These values come from locations and transfer data, and a QLabel would otherwise render text
    // that looks like HTML. The result value is left out because showResult gives it markup for
    // its colour.
    for (QLabel* plain : {mSrcLocationValue, mDstLocationValue, mTrfNameValue, mTrfIdValue})
        plain->setTextFormat(Qt::PlainText);
    // Only the value columns grow, so the captions keep their natural width when the window is
    // widened.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(formWidget);
    return section;
}

QWidget* IntegrityCheckDialog::buildResultPage()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("resultPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildSummary());

    auto* section = new QWidget(page);
    section->setObjectName(QStringLiteral("resultSection"));
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    addBanner(sectionLayout, QStringLiteral("resultBanner"), QStringLiteral("resultTitle"), tr("File Stats"));
    mResultView = new QTreeView(section);
    mResultView->setObjectName(QStringLiteral("resultView"));
    mResultView->setMinimumHeight(180);
    mResultView->setAlternatingRowColors(false);
    mResultView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Selecting whole rows matters for copying: selectedRows reports a row only when all its
    // columns are selected.
    mResultView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mResultView->setIconSize(QSize(24, 24));
    mResultView->setRootIsDecorated(false);
    // Lets the view measure one row and reuse its height, which keeps long file lists quick; all
    // rows must therefore be equally high.
    mResultView->setUniformRowHeights(true);
    sectionLayout->addWidget(mResultView);

    mWarningWidget = new QWidget(section);
    mWarningWidget->setObjectName(QStringLiteral("warningWidget"));
    auto* warningLayout = new QHBoxLayout(mWarningWidget);
    mWarningIcon = new QLabel(mWarningWidget);
    mWarningIcon->setObjectName(QStringLiteral("warningLabel"));
    auto* warningText = new QLabel(tr("Value changed after transfer was started. Hover for details."), mWarningWidget);
    warningText->setObjectName(QStringLiteral("label_2"));
    warningLayout->addWidget(mWarningIcon);
    warningLayout->addWidget(warningText, 1);
    sectionLayout->addWidget(mWarningWidget);
    layout->addWidget(section, 1);
    return page;
}

QWidget* IntegrityCheckDialog::buildRunSection()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("RunSection"));
    auto* layout = new QHBoxLayout(section);
    layout->setSpacing(20);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->addStretch();
    mExportButton = new QPushButton(tr("Export..."), section);
    mExportButton->setObjectName(QStringLiteral("exportButton"));
    mCloseButton = new QPushButton(tr("Close"), section);
    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* button : {mExportButton, mCloseButton}) {
        button->setMinimumSize(175, 33);
        layout->addWidget(button);
    }
    return section;
}

// Runs once during construction and again on each theme change, so the pixmap is fetched anew from
// the current theme.
void IntegrityCheckDialog::updateIcons()
{
    mWarningIcon->setPixmap(
        AppTheme::icon(QStringLiteral(":/application/integrity-fail")).pixmap(QSize(24, 24)));
}

// Fills what is known before the check; the check time and the result stay empty until showResult.
void IntegrityCheckDialog::fillSummary()
{
    mSrcLocationValue->setText(mSource.address());
    mDstLocationValue->setText(mDestination.address());
    // Uses find instead of the index operator, which would insert an empty name into the
    // transfer's shared data when there is none.
    const auto name = mTransfer->userData.find("name");
    mTrfNameValue->setText(name == mTransfer->userData.end() ? QString() : QString::fromStdString(name->second));
    mTrfIdValue->setText(QString::fromStdString(mTransfer->transferId));
    mTrfStartTimeValue->setText(transferTimeText(mTransfer->startTime));
    mTrfCompleteTimeValue->setText(transferTimeText(mTransfer->endTime));
}

void IntegrityCheckDialog::startChecks()
{
    mThrobber->play();
    // Queued delivery runs the slot from the dialog's own event loop whichever thread emits, so
    // the widgets and done flags are touched in the GUI thread and need no lock. Connecting before
    // the start means no answer can be missed.
    connect(mSourceRequest, &FilesListRequest::resultAvailable, this, &IntegrityCheckDialog::onSourceListing,
            Qt::QueuedConnection);
    connect(mDestinationRequest, &FilesListRequest::resultAvailable, this,
            &IntegrityCheckDialog::onDestinationListing, Qt::QueuedConnection);
    mSourceRequest->start(QThread::InheritPriority);
    mDestinationRequest->start(QThread::InheritPriority);

    // Nothing would ever answer an empty listing; there is nothing to judge either.
    if (mManifest->empty()) {
        showFailure(tr("This transfer has no files to check."));
        return;
    }
    mSourceRequest->requestListing(manifestPaths(mManifest, true), true, "s3", kChecksumCommand);
    mDestinationRequest->requestListing(manifestPaths(mManifest, false), true, "s3", kChecksumCommand);
}

void IntegrityCheckDialog::onSourceListing(bool success, int command, QString message,
                                           std::shared_ptr<qv::JsonNode> node)
{
    readListing(success, command, message, node.get(), mSourceListings, mSourceDone);
}

void IntegrityCheckDialog::onDestinationListing(bool success, int command, QString message,
                                                std::shared_ptr<qv::JsonNode> node)
{
    readListing(success, command, message, node.get(), mDestinationListings, mDestinationDone);
}

// Serves both sides: the caller passes the list and the done flag of its side. The early error
// returns leave the flag as it was, so a side that has only failed keeps the result page from
// appearing.
void IntegrityCheckDialog::readListing(bool success, int command, const QString& message, const qv::JsonNode* node,
                                       FileListingsRef& listings, bool& done)
{
    if (!success) {
        showFailure(message);
        return;
    }
    // A missing node and a node without the list entry end in the same format error.
    const qv::JsonNode* list = node ? node->childByKey("lsList") : nullptr;
    if (!list) {
        showFailure(tr("Server data format error."));
        return;
    }
    // Clearing first makes a repeated answer replace the rows instead of adding to them.
    listings->clear();
    for (const qv::JsonNode* element : list->sequence()) {
        listings->emplace_back();
        zx::velmorant::readFileListing(*element, listings->back());
    }
    // An answer with another command number still fills the list but does not count as the
    // checksum listing this side waits for.
    if (command != kChecksumCommand)
        return;
    // The side that finishes second shows the result: if the source comes first, its flag is true,
    // the destination's is still false, and nothing more happens until the destination answers.
    done = true;
    if (mSourceDone && mDestinationDone)
        showResult();
}

// Does not change the page, so before a result the message appears on the waiting page, where the
// throbber has stopped.
void IntegrityCheckDialog::showFailure(const QString& message)
{
    mMessage->setText(message);
    mThrobber->stop();
}

void IntegrityCheckDialog::showResult()
{
    mThrobber->stop();
    mExportButton->show();
    mItgCheckTimeValue->setText(localTimeText(QDateTime::currentDateTime()));
    // The lists must be in the model before allRowsMatch and anyValueChanged, which read their
    // answers from it.
    mModel->setLists(mManifest, mSourceListings, mDestinationListings);
    mPass = allRowsMatch(mModel);
    // The two-argument arg fills both places in one pass, the word into %1 and the colour into %2.
    mItgCheckResultValue->setText(
        QStringLiteral("<html><head/><body><p><span style=\"color:%2;\">%1</span></p></body></html>")
            .arg(mPass ? tr("Pass") : tr("Fail"), AppTheme::color(mPass ? "accent_1" : "accent_4").name()));
    storeResult(mPass);
    mWarningWidget->setVisible(anyValueChanged(mModel));
    // Switching comes last, so the page appears with its summary, rows and warning already in
    // place.
    mStack->setCurrentIndex(1);
}

void IntegrityCheckDialog::storeResult(bool pass)
{
    // The stored word is a fixed English one, unlike the translated word on screen, so it does not
    // depend on the user's language. The update goes through the source request alone.
    mSourceRequest->requestUserDataUpdate(mTransfer->transferId, "integrityCheck", pass ? "Pass" : "Fail");
}

QString IntegrityCheckDialog::exportPathSetting() const
{
    // Until a folder has been saved, the home directory is the starting point.
    return QSettings().value(QString::fromLatin1(kExportPathKey), homeDirectory()).toString();
}

bool IntegrityCheckDialog::writeReport(const QString& path) const
{
    IntegrityReport::Summary summary;
    // The texts are taken from the labels, so the report carries the same values and time format
    // as the window.
    summary.sourceLocation = mSrcLocationValue->text();
    summary.destinationLocation = mDstLocationValue->text();
    summary.transferName = mTrfNameValue->text();
    summary.transferId = mTrfIdValue->text();
    summary.transferStartTime = mTrfStartTimeValue->text();
    summary.transferCompleteTime = mTrfCompleteTimeValue->text();
    summary.checkTime = mItgCheckTimeValue->text();
    summary.pass = mItgCheckResultValue->text().contains(QStringLiteral("Pass"));
    // Passing the proxy gives the report the rows in the order now shown. The offset is in
    // seconds, so two hours east of UTC is 7200.
    const QString text =
        IntegrityReport::reportText(summary, mProxy, QDateTime::currentDateTime().offsetFromUtc());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    file.close();
    return true;
}

void IntegrityCheckDialog::exportReport()
{
    // Lives until the function returns, so it spans both the file question and a possible failure
    // message.
    ModalDimmer dimmer;
    const QString stored = exportPathSetting();
    const QString proposed = IntegrityReport::proposedFileName(stored, mTrfIdValue->text());
    UserQuestions* questions = Seam<UserQuestions>::get();
    // Without a registered UserQuestions the path stays empty and the export ends as if the user
    // had cancelled.
    const QString path = questions ? questions->chooseSaveFile(this, tr("Export Integrity Check Report"), proposed,
                                                               tr("Tab separated values (*.tsv)"))
                                   : QString();
    if (path.isEmpty()) {
        emit statusMessage(StatusMessage(tr("Transfer integrity check report exporting canceled").simplified()));
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // The chosen folder is remembered before writing, so it is kept even if the write fails. With
    // /home/a stored, choosing /data/r.tsv saves /data.
    if (folder != stored)
        QSettings().setValue(QString::fromLatin1(kExportPathKey), folder);
    if (writeReport(path)) {
        emit statusMessage(StatusMessage(tr("Transfer integrity check report exported to \"%1\".").arg(path).simplified()));
        return;
    }
    // The text is HTML, so the path is escaped; a name containing < or & would otherwise be read
    // as markup.
    MessageDialog failed(tr("Exporting failed"),
                         QStringLiteral("<p>%1</p><p>%2</p>")
                             .arg(tr("Failed to write to \"%1\".").arg(path.toHtmlEscaped()),
                                  tr("Please check if the file has been opened by other applications.")),
                         this);
    failed.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    failed.mFrame->mBanner->updateStyle(false);
    failed.setOkOnly();
    failed.exec();
    // Emitted after exec returns, so the status message follows once the user has closed the
    // failure window.
    emit statusError(StatusMessage(tr("Failed to export transfer integrity check report to \"%1\".").arg(path).simplified()));
}

void IntegrityCheckDialog::copySelectedRows()
{
    const QModelIndexList rows = mResultView->selectionModel()->selectedRows(0);
    // Returning here keeps the present clipboard content when nothing is selected.
    if (rows.isEmpty())
        return;
    QString text;
    // The view shows the proxy, so these row numbers are proxy rows and must be looked up in
    // mProxy, not in mModel, whose order can differ.
    for (const QModelIndex& index : rows)
        text += IntegrityReport::rowText(mProxy, index.row());
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void IntegrityCheckDialog::onResultViewContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy to Clipboard"), this, &IntegrityCheckDialog::copySelectedRows);
    copy->setShortcut(QKeySequence::Copy);
    // Greyed out without a selection, matching copySelectedRows, which would then do nothing.
    copy->setEnabled(mResultView->selectionModel()->hasSelection());
    // A scroll area reports the position in viewport coordinates; mapping from the view itself
    // would shift the menu by the header's height.
    menu.exec(mResultView->viewport()->mapToGlobal(pos));
}
