/*
 * Builds the button strip, the stack of pages below it and the transfers summary, and switches
 * between the pages. Pages come from a registry and are made in stages: the constructor makes
 * those the window needs first, then a timer works through a queue that makes, attaches and reads
 * settings for the rest. Asking for a page or writing the settings runs the remaining queue at
 * once, except from inside a running step, where a page may still be null. Theme clicks have a
 * timer of their own that holds back quick repeats.
 */
#include "ui/mainwindow/navbarwidget.h"

#include "core/common/statushub.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/transfers/transferssummarywidget.h"
#include "ui/transfers/transferswidget.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "ui/common/icontoolbutton.h"
#include "ui/common/pageregistry.h"
#include "ui/locations/locationeditorwidget.h"
#include "ui/mainwindow/aboutdialog.h"
#include "ui/mainwindow/applicationpages.h"
#include "ui/mainwindow/logwidget.h"
#include "ui/mainwindow/navbarmenustyle.h"
#include "ui/mainwindow/welcomepage.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"
#include "core/values/texts/tooltiptext.h"
#include "widgets/src/contrast.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The $ names are not Qt style sheet syntax, so these sheets have to go through
// AppTheme::applyStyleSheet() and not plain setStyleSheet().
const char kNavBarStyleSheet[] =
    "QLabel[navBarTitleStyle=\"true\"] { $FONT_SIZE_16; border: none; background: transparent; }"
    "QLabel#versionLabel { $FONT_SIZE_10; color: $CHROME_TEXT_MUTED; border: none; background: transparent; "
    "padding-left: 8px; padding-top: 4px; }";

const char kNavBarMenuStyleSheet[] =
    "QMenu { $FONT_SIZE_14; border: 1px solid palette(mid); }"
    "QMenu::item { padding: 10px 32px 10px 32px; margin-left: 4px; }"
    "QMenu::separator { border-top: 1px solid palette(mid); }";

const char kTabFrameStyleSheet[] =
    "#tabFrame { padding: 0px; border: none; border-bottom: 1px solid $CHROME_RULE; margin-bottom: -1px; "
    "background-color: $CHROME_STRIP; }";

// A themed icon with a normal and a hover (active) image of one size.
QIcon hoverIcon(const QString& path, const QSize& size)
{
    QIcon icon = AppTheme::icon(QString());
    icon.addFile(path, size, QIcon::Normal, QIcon::Off);
    // Each path needs a twin resource: ":/zx/svg/settings" goes with ":/zx/svg/settings-hover". Qt
    // draws the Active image while the mouse is over an auto-raised button.
    icon.addFile(path + QStringLiteral("-hover"), size, QIcon::Active, QIcon::Off);
    return icon;
}

QToolButton* makeStripButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(56, 56);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setAutoRaise(true);
    // Set at creation, because Qt does not re-evaluate style sheet selectors by itself when a
    // dynamic property changes later.
    button->setProperty("iconStyle", true);
    return button;
}

IconToolButton* makeNavButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new IconToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(56);
    // A click toggles a checkable button, so clicking the current page's button would uncheck it;
    // showPage() runs after the click and sets the state again.
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setProperty("iconStyle", true);
    button->setText(text);
    return button;
}

} // namespace

NavBarWidget::NavBarWidget(QWidget* parent)
    : QWidget(parent)
{
    // Has to come first: the style sheet, the stack, the models and the button setup all work on
    // the widgets made here.
    buildForm();
    AppTheme::applyStyleSheet(this, QLatin1String(kNavBarStyleSheet));

    mPanelStack = new QStackedLayout(mTabWidget);
    mPanelStack->setObjectName(QStringLiteral("panelStack"));
    mLogoButton->setToolTip(toolTipText(56));

    createModels();
    setUpButtons();

    StatusHub::relay(this);

    mPageStepTimer.setSingleShot(true);
    connect(&mPageStepTimer, &QTimer::timeout, this, &NavBarWidget::takeNextPageStep);
    openFirstPages();
    // Decided one event loop turn later, since the widget cannot be visible while its constructor
    // still runs. A visible bar waits for its first paint in event() instead, so making pages does
    // not hold up the opening window.
    QTimer::singleShot(0, this, [this] {
        // A window that is not shown is never painted.
        if (!isVisible())
            mPageStepTimer.start();
    });
}

bool NavBarWidget::event(QEvent* event)
{
    // The base class handles the event first, so the bar has been painted before page making is
    // scheduled. The isActive() test keeps further paints from restarting a timer that is already
    // waiting.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !mPagesComplete && !mPageStepTimer.isActive())
        mPageStepTimer.start();
    return handled;
}

NavBarWidget::~NavBarWidget() = default;

// Creates and places the widgets only; icons, tool tips and connections follow in setUpButtons().
void NavBarWidget::buildForm()
{
    setObjectName(QStringLiteral("navBarWidget"));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    mTabFrame = new QFrame(this);
    mTabFrame->setObjectName(QStringLiteral("tabFrame"));
    mTabFrame->setFrameShape(QFrame::NoFrame);
    mTabFrame->setFrameShadow(QFrame::Plain);
    mTabFrame->setLineWidth(0);
    mTabFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* strip = new QHBoxLayout(mTabFrame);
    strip->setObjectName(QStringLiteral("horizontalLayout"));
    strip->setSpacing(0);
    strip->setContentsMargins(10, 0, 0, 0);

    mLogoButton = new QToolButton(mTabFrame);
    mLogoButton->setObjectName(QStringLiteral("logoButton"));
    mLogoButton->setAutoRaise(true);
    mLogoButton->setIconSize(QSize(148, 30));
    strip->addWidget(mLogoButton);
    mVersionLabel = new QLabel(mTabFrame);
    mVersionLabel->setObjectName(QStringLiteral("versionLabel"));
    mVersionLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    mVersionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mVersionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    strip->addWidget(mVersionLabel);
    // The expanding spacer takes the free width and pushes the buttons to the right edge.
    strip->addSpacerItem(new QSpacerItem(24, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttonLayout"));
    buttons->setSpacing(0);
    // A doubled ampersand shows as one; a single one would mark a keyboard mnemonic.
    mSendReceiveButton = makeNavButton(mTabFrame, "sendReceiveButton", tr("Send && Receive"));
    mSendReceiveButton->setMinimumSize(50, 56);
    mTransfersButton = makeNavButton(mTabFrame, "transfersButton", tr("Transfers"));
    mTransfersButton->setMinimumSize(50, 56);
    mTransfersButton->setAutoRaise(false);
    mLocationsButton = makeNavButton(mTabFrame, "locationsButton", tr("Locations"));
    buttons->addWidget(mSendReceiveButton);
    buttons->addWidget(mTransfersButton);
    buttons->addWidget(mLocationsButton);
    strip->addLayout(buttons);

    mLinkButton = makeStripButton(mTabFrame, "linkButton");
    strip->addWidget(mLinkButton);
    auto* vline = new QFrame(mTabFrame);
    vline->setObjectName(QStringLiteral("vline"));
    vline->setFrameShape(QFrame::VLine);
    vline->setFrameShadow(QFrame::Sunken);
    vline->setProperty("darkVLine", true);
    strip->addWidget(vline);
    mThemeButton = makeStripButton(mTabFrame, "themeButton");
    mSettingsButton = makeStripButton(mTabFrame, "settingsButton");
    mEllipsisButton = makeStripButton(mTabFrame, "ellipsisButton");
    strip->addWidget(mThemeButton);
    strip->addWidget(mSettingsButton);
    strip->addWidget(mEllipsisButton);
    outer->addWidget(mTabFrame);

    mTabWidget = new QWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    // The stretch of 1 gives spare height to the page area, while the strip and the summary keep
    // their fixed heights.
    outer->addWidget(mTabWidget, 1);

    mSummaryWidget = new TransfersSummaryWidget(this);
    mSummaryWidget->setObjectName(QStringLiteral("summaryWidget"));
    mSummaryWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(mSummaryWidget);
}

// Puts the bar's own transfers model behind the summary, which already has a proxy and may have a
// source model.
void NavBarWidget::createModels()
{
    mTransfersModel = new TransfersModel(this);
    mRecvTransfersModel = new RecvTransfersModel(this);

    QSortFilterProxyModel* summaryProxy = mSummaryWidget->proxyModel();
    // The proxy drops only its own connections when its source changes. Those from the old model
    // straight to the summary are cut here, or the old model could still drive it.
    if (QAbstractItemModel* previous = summaryProxy->sourceModel())
        previous->disconnect(mSummaryWidget);
    summaryProxy->setSourceModel(mTransfersModel);
    // Without a monitor the summary gets no refresh signal from here.
    if (TransfersMonitor::sSingleton)
        connect(TransfersMonitor::sSingleton.get(), &TransfersMonitor::transfersUpdate, mSummaryWidget,
                &TransfersSummaryWidget::refresh);
    connect(mSummaryWidget, &TransfersSummaryWidget::clicked, this, &NavBarWidget::showTransfersPanel);
}

// Expects mPages to be sized already and this entry's page not to have been made yet.
void NavBarWidget::makePage(const PageRegistry::Page& entry)
{
    // Made in the page area, where the stack keeps it: moving a styled page there restyles it.
    QWidget* page = entry.create(mTabWidget);
    page->setObjectName(entry.objectName.toString());
    // The stack keeps the pages in index order, whichever are made first.
    const int position = int(std::count_if(mPages.begin(), mPages.begin() + entry.index,
                                           [](const QWidget* made) { return made != nullptr; }));
    mPanelStack->insertWidget(position, page);
    // Recorded only once the page is built, so code that runs during its creation still finds null
    // here.
    mPages[entry.index] = page;
}

// For pages needed at once: the later parts run straight away instead of as separate queued steps.
void NavBarWidget::makeWholePage(const PageRegistry::Page& entry)
{
    makePage(entry);
    for (const auto& part : entry.laterParts)
        part(mPages[entry.index]);
}

// Reads a page's settings at most once. The flag is set only after the reader returns, and also
// for a page without a reader; writeSettings() relies on it.
void NavBarWidget::readPageSettings(const PageRegistry::Page& entry)
{
    if (entry.readSettings && !mSettingsRead[entry.index])
        entry.readSettings(mPages[entry.index], *this);
    mSettingsRead[entry.index] = true;
}

// Before the window shows, only what it opens on: the welcome page (which says whether it is
// that), the log (which records every status line from the start) and, when the welcome page is
// not shown, the send-and-receive page. The welcome page's and the log's attachments only pass
// signals on; the others wait for every page.
void NavBarWidget::openFirstPages()
{
    // Page indexes must run from 0 without gaps, because they address this list as well as mPages
    // and mSettingsRead, which are sized by the number of entries.
    const std::vector<const PageRegistry::Page*> entries = applicationPages().pagesByIndex();
    mPages.assign(entries.size(), nullptr);
    mSettingsRead.assign(entries.size(), false);
    for (int index : {int(WelcomePageIndex), int(LogPage)}) {
        makeWholePage(*entries[index]);
        if (entries[index]->attach)
            entries[index]->attach(mPages[index], *this);
        readPageSettings(*entries[index]);
    }
    // Asked only after the welcome page's settings step has run. Both branches call showPage()
    // directly, since switchTo() goes through page(), which would make every page now and undo the
    // staged start.
    if (static_cast<WelcomePage*>(mPages[WelcomePageIndex])->mShowAtStartup) {
        showPage(mPages[WelcomePageIndex], false, nullptr);
    } else {
        // This page is not attached here; its attachment is queued to run once all the pages are
        // made.
        makeWholePage(*entries[SendReceivePage]);
        readPageSettings(*entries[SendReceivePage]);
        showPage(mPages[SendReceivePage], true, mSendReceiveButton);
    }
    planRemainingPages();
}

// The rest, in the order it was always done: every page made (in stack order), then attached (an
// attachment may reach any page), then its settings read (in install order).
void NavBarWidget::planRemainingPages()
{
    const std::vector<const PageRegistry::Page*> entries = applicationPages().pagesByIndex();
    for (const PageRegistry::Page* entry : entries) {
        // Pages made by openFirstPages() have had their later parts run too, so neither is queued
        // again.
        if (mPages[entry->index])
            continue;
        mPageSteps.push_back([this, entry] { makePage(*entry); });
        // The steps keep pointers and references into the registry, so its entries and their part
        // lists must stay in place until the queue has run.
        for (const auto& part : entry->laterParts)
            mPageSteps.push_back([this, entry, &part] { part(mPages[entry->index]); });
    }
    for (const PageRegistry::Page* entry : entries) {
        // The welcome page and the log were attached at the start. The send-and-receive page is
        // not excluded, because even when it was made early its attachment was left for this
        // point.
        if (entry->attach && entry->index != WelcomePageIndex && entry->index != LogPage)
            mPageSteps.push_back([this, entry] { entry->attach(mPages[entry->index], *this); });
    }
    for (const PageRegistry::Page& entry : applicationPages().pages()) {
        if (!mSettingsRead[entry.index])
            mPageSteps.push_back([this, &entry] { readPageSettings(entry); });
    }
}

// One step per turn of the event loop: a page takes one step to make, so the window keeps
// answering while the rest are made.
void NavBarWidget::takeNextPageStep()
{
    // A step that runs an event loop of its own has the next one taken after it.
    if (mInPageStep || mPagesComplete)
        return;
    runPageStep();
    // Started again only after the step has returned, so painting and input get their turn in
    // between.
    if (!mPagesComplete)
        mPageStepTimer.start();
}

// Runs at most one step, then checks whether the queue is used up. With three steps the index goes
// from 0 to 3, and the third call also completes the pages; an empty queue completes on the first
// call.
void NavBarWidget::runPageStep()
{
    if (mNextPageStep < mPageSteps.size()) {
        mInPageStep = true;
        // The index moves on before the step's body runs, so the same step cannot be started
        // twice.
        mPageSteps[mNextPageStep++]();
        mInPageStep = false;
    }
    if (mNextPageStep < mPageSteps.size())
        return;
    // Set before the signal goes out, so a receiver that asks for a page gets it directly instead
    // of entering the queue again.
    mPagesComplete = true;
    mPageSteps.clear();
    emit pagesCompleted();
}

// Runs everything still queued in one go, so the first call may take a while and emits
// pagesCompleted() before it returns. Once the pages are complete it has nothing left to do.
void NavBarWidget::completePages()
{
    // A page being made may reach the pages before it through the bar: it finds them as they are.
    if (mInPageStep)
        return;
    mPageStepTimer.stop();
    // This ends because each pass moves the index forward, and the pass that reaches the end of
    // the queue sets the flag.
    while (!mPagesComplete)
        runPageStep();
}

QWidget* NavBarWidget::page(int index) const
{
    // Whoever asks for a page finds every page made.
    const_cast<NavBarWidget*>(this)->completePages();
    // An index out of range gives null. So does a page not made yet, which a caller can meet only
    // while a page step is running.
    return index >= 0 && index < int(mPages.size()) ? mPages[index] : nullptr;
}

// This and the typed getters below give null when the page is missing or of another class, so
// callers have to test the result.
TransfersWidget* NavBarWidget::transfersWidget() const
{
    return qobject_cast<TransfersWidget*>(page(TransfersPage));
}

SendReceiveWidget* NavBarWidget::sendReceiveWidget() const
{
    return qobject_cast<SendReceiveWidget*>(page(SendReceivePage));
}

LocationEditorWidget* NavBarWidget::locationEditorWidget() const
{
    return qobject_cast<LocationEditorWidget*>(page(LocationsPage));
}

SharedLinksWidget* NavBarWidget::sharedLinksWidget() const
{
    return qobject_cast<SharedLinksWidget*>(page(SharedLinksPage));
}

WelcomePage* NavBarWidget::welcomePage() const
{
    return qobject_cast<WelcomePage*>(page(WelcomePageIndex));
}

LogWidget* NavBarWidget::logWidget() const
{
    return qobject_cast<LogWidget*>(page(LogPage));
}

WatchFoldersWidget* NavBarWidget::watchFoldersWidget() const
{
    return qobject_cast<WatchFoldersWidget*>(page(WatchFoldersPage));
}

void NavBarWidget::setUpButtons()
{
    AppTheme::applyStyleSheet(mTabFrame, QLatin1String(kTabFrameStyleSheet));
    QIcon logo = AppTheme::icon(QString());
    // The suffix stands before ".svg" in these names, whereas hoverIcon() would append it at the
    // very end, so the two images are added by hand.
    logo.addFile(QStringLiteral(":/application/lettermark.svg"), QSize(159, 30), QIcon::Normal, QIcon::Off);
    logo.addFile(QStringLiteral(":/application/lettermark-hover.svg"), QSize(159, 30), QIcon::Active, QIcon::Off);
    mLogoButton->setIcon(logo);
    mLogoButton->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border:none; padding: 0px; }"));

    mVersionLabel->setText(QStringLiteral("%1  Build #%2").arg(versionString(), buildString(clientRevision)));
    updateVersionColour();
    mVersionLabel->setToolTip(
        tr("Client version %1, build %2").arg(versionString(), buildString(clientRevision)));

    buildMenu();

    const QSize stripIconSize(28, 28);
    mEllipsisButton->setIcon(hoverIcon(QStringLiteral(":/zx/svg/ellipsis-vertical"), stripIconSize));
    mEllipsisButton->setIconSize(stripIconSize);
    mEllipsisButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    mEllipsisButton->setToolTip(tr("More Items"));
    mSettingsButton->setIcon(hoverIcon(QStringLiteral(":/zx/svg/settings"), stripIconSize));
    mSettingsButton->setIconSize(stripIconSize);
    mSettingsButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    mSettingsButton->setToolTip(tr("Settings"));
    mThemeButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    updateThemeButton();
    mLinkButton->setIcon(hoverIcon(QStringLiteral(":/zx/svg/paste-link"), stripIconSize));
    mLinkButton->setIconSize(stripIconSize);
    mLinkButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    mLinkButton->setToolTip(tr("Paste Shared Link"));

    mSendReceiveButton->setThemedIcon(tr("Send && Receive"), QStringLiteral(":/application/send-receive"), 28);
    mSendReceiveButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mSendReceiveButton->setToolTip(tr("Send Files"));
    mTransfersButton->setThemedIcon(tr("Transfers"), QStringLiteral(":/application/transfer"), 28);
    mTransfersButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mTransfersButton->setToolTip(tr("Manage Transfers"));
    mLocationsButton->setThemedIcon(tr("Locations"), QStringLiteral(":/application/location"), 28);
    mLocationsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mLocationsButton->setToolTip(tr("Manage Locations"));
    // The strip does not show this button, and the menu leads to its page instead. The button must
    // still exist, because showPage() sets its checked state.
    mLocationsButton->hide();

    connect(mLogoButton, &QToolButton::clicked, this, &NavBarWidget::showWelcomePanel);
    connect(mEllipsisButton, &QToolButton::clicked, this, &NavBarWidget::popupMenu);
    connect(mSettingsButton, &QToolButton::clicked, this, &NavBarWidget::showApplicationSettings);
    connect(mThemeButton, &QToolButton::clicked, this, &NavBarWidget::toggleTheme);
    mThemeTimer.setSingleShot(true);
    connect(&mThemeTimer, &QTimer::timeout, this, &NavBarWidget::applyThemeChoice);
    // Keeps the icon and tool tip right when the theme is changed elsewhere, for instance after
    // the settings dialog.
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &NavBarWidget::updateThemeButton);
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &NavBarWidget::updateVersionColour);
    connect(mLinkButton, &QToolButton::clicked, this, &NavBarWidget::openPasteLinkDialog);
    connect(mSendReceiveButton, &QToolButton::clicked, this, &NavBarWidget::showSendReceivePanel);
    connect(mTransfersButton, &QToolButton::clicked, this, &NavBarWidget::showTransfersPanel);
    connect(mLocationsButton, &QToolButton::clicked, this, &NavBarWidget::showLocationsPanel);
    // A shortcut covers its whole window by default, so Escape leads back to sending and receiving
    // from any page, not just when the bar has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &NavBarWidget::showSendReceivePanel);
}

void NavBarWidget::buildMenu()
{
    mMenu = new QMenu(this);
    auto* menuStyle = new NavBarMenuStyle;
    // A widget does not take ownership of a style set on it, so the menu is made its parent and
    // deletes it.
    menuStyle->setParent(mMenu);
    mMenu->setStyle(menuStyle);
    AppTheme::applyStyleSheet(mMenu, QLatin1String(kNavBarMenuStyleSheet));

    const QSize size(28, 28);
    const auto add = [&](const char* path, const QString& text, auto target) {
        QAction* action = mMenu->addAction(hoverIcon(QLatin1String(path), size), text);
        // Some platforms hide icons in menus by default; this overrides that for each entry.
        action->setIconVisibleInMenu(true);
        connect(action, &QAction::triggered, this, target);
    };
    // The letter after each ampersand is the entry's mnemonic. L, K, W, G, D, S, H and A are
    // taken, so a new entry needs a different one.
    add(":/application/location", tr("&Locations"), &NavBarWidget::showLocationsPanel);
    add(":/application/links", tr("Shared Lin&ks"), &NavBarWidget::showSharedLinksPanel);
    add(":/application/folder-watch", tr("&Watch Folders"), &NavBarWidget::showWatchFoldersPanel);
    add(":/zx/svg/edit-pencil", tr("Lo&g"), &NavBarWidget::showLogPanel);
    mMenu->addSeparator();
    add(":/zx/svg/details", tr("&Documentation"), &NavBarWidget::openDocumentation);
    add(":/application/software", tr("Latest &Software"), &NavBarWidget::openDownloads);
    add(":/application/help", tr("&Help"), &NavBarWidget::openSupport);
    mMenu->addSeparator();
    add(":/zx/svg/ellipsis", tr("&About"), &NavBarWidget::showAbout);
}

void NavBarWidget::popupMenu()
{
    // The button's bottom left corner is the menu's origin, so it drops down below the button.
    // popup() returns at once and does not wait for a choice.
    mMenu->popup(mEllipsisButton->mapToGlobal(QPoint(0, mEllipsisButton->height())));
}

// Gives the page index, not the stack position: with only pages 0 and 5 made, page 5 is second in
// the stack but 5 is returned. Unlike page(), this does not make the waiting pages, and it gives
// -1 when no match is found.
int NavBarWidget::currentPage() const
{
    const auto current = std::find(mPages.begin(), mPages.end(), mPanelStack->currentWidget());
    return current == mPages.end() ? -1 : int(current - mPages.begin());
}

// Because it goes through page(), a first switch made early finishes all waiting pages before the
// new one appears.
void NavBarWidget::switchTo(int index, bool summaryShown, QToolButton* checkedButton)
{
    showPage(page(index), summaryShown, checkedButton);
}

void NavBarWidget::showPage(QWidget* shown, bool summaryShown, QToolButton* checkedButton)
{
    mPanelStack->setCurrentWidget(shown);
    mSummaryWidget->setVisible(summaryShown);
    // At most one of the three stays checked. Null unchecks them all, for pages that have no
    // button on the strip, which an exclusive button group would not allow.
    for (QToolButton* button : {static_cast<QToolButton*>(mSendReceiveButton),
                                static_cast<QToolButton*>(mTransfersButton),
                                static_cast<QToolButton*>(mLocationsButton)})
        button->setChecked(button == checkedButton);
}

void NavBarWidget::showTransfersPanel()
{
    switchTo(TransfersPage, true, mTransfersButton);
}

void NavBarWidget::showSendReceivePanel()
{
    switchTo(SendReceivePage, true, mSendReceiveButton);
}

void NavBarWidget::refreshLocationViews(const QUuid& id, bool includeLocal)
{
    // While a page step is running the page may not exist yet; the refresh is then skipped.
    if (SendReceiveWidget* sendReceive = sendReceiveWidget())
        sendReceive->refreshLocationViews(id, includeLocal);
}

void NavBarWidget::showLocationsPanel()
{
    switchTo(LocationsPage, true, mLocationsButton);
}

void NavBarWidget::showSharedLinksPanel()
{
    switchTo(SharedLinksPage, true, nullptr);
}

void NavBarWidget::showWelcomePanel()
{
    // The welcome page is the one page shown without the transfers summary.
    switchTo(WelcomePageIndex, false, nullptr);
}

void NavBarWidget::showLogPanel()
{
    switchTo(LogPage, true, nullptr);
}

void NavBarWidget::showWatchFoldersPanel()
{
    switchTo(WatchFoldersPage, true, nullptr);
}

// Uses the same numbers as the stored "theme/variant" setting: 1 for light, 0 otherwise.
int NavBarWidget::currentThemeVariant()
{
    return AppTheme::currentVariant == AppTheme::Light ? 1 : 0;
}

void NavBarWidget::updateThemeButton()
{
    // The button shows the theme a click leads to, not the current one: in the light theme it
    // carries the dark icon.
    const bool light = AppTheme::currentVariant == AppTheme::Light;
    const QString name = light ? QStringLiteral("theme-dark") : QStringLiteral("theme-light");
    mThemeButton->setToolTip(light ? tr("Switch to the dark theme") : tr("Switch to the light theme"));
    const QSize size(28, 28);
    mThemeButton->setIcon(hoverIcon(QStringLiteral(":/zx/svg/%1").arg(name), size));
    mThemeButton->setIconSize(size);
}

// The computed colour is written into the sheet as fixed text, so this has to run again after each
// theme change.
void NavBarWidget::updateVersionColour()
{
    // The muted chrome text of the dark variant is too dim on the strip to be read; a lighter
    // shade of it is used there.
    const QColor colour =
        contrast::readableOn(AppTheme::color("chrome_text_muted"), AppTheme::color("chrome_strip"));
    // A widget's own sheet wins over its parent's, so this colour replaces the one from the bar's
    // sheet, while the font size and padding set there still apply.
    mVersionLabel->setStyleSheet(QStringLiteral("QLabel#versionLabel { color: %1; }").arg(colour.name()));
}

// Accepts a theme set from outside the bar: a toggle still waiting on the timer is dropped, and
// the next click starts from the current variant.
void NavBarWidget::syncThemeButton()
{
    mThemeTimer.stop();
    mPendingThemeVariant = currentThemeVariant();
    updateThemeButton();
}

// The first click takes effect at once; clicks within the delay only flip the pending choice and
// restart the timer. From dark, the first click applies light, and two more set the pending value
// to 0 and then 1. When the timer runs out light is already in force, so nothing changes.
void NavBarWidget::toggleTheme()
{
    const bool timerWasRunning = mThemeTimer.isActive();
    // While the timer runs, the theme in force may lag behind the clicks, so the pending choice is
    // the one to flip.
    const int base = timerWasRunning ? mPendingThemeVariant : currentThemeVariant();
    mPendingThemeVariant = base == 1 ? 0 : 1;
    if (!timerWasRunning)
        applyThemeChoice();
    mThemeTimer.start(kThemeDelayMs);
}

void NavBarWidget::applyThemeChoice()
{
    const bool pendingLight = mPendingThemeVariant == 1;
    // Clicks that cancelled each out leave nothing to do, and the setting is not written either.
    if (pendingLight == (AppTheme::currentVariant == AppTheme::Light))
        return;
    QSettings settings;
    settings.setValue(QStringLiteral("theme/variant"), mPendingThemeVariant);
    // Stored before the theme is applied, so code that reads the setting in answer to the change
    // finds the new value.
    settings.sync();
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        app->applyTheme(pendingLight ? AppTheme::Light : AppTheme::Dark);
}

void NavBarWidget::writeSettings()
{
    // The queue also holds the settings reads, so finishing it lets pages the user never opened
    // take part in the writing.
    completePages();
    // Only what was read: a page whose settings were never read would write its defaults over them.
    for (const PageRegistry::Page& entry : applicationPages().pages()) {
        // The flag can still be false when this is called from within a page step, where
        // completePages() returns at once. Once it is set the page exists, so the pointer passed
        // on is not null.
        if (entry.writeSettings && mSettingsRead[entry.index])
            entry.writeSettings(mPages[entry.index]);
    }
}
