/*
 * Shows and edits the application's settings, working on copies held in members: the controls'
 * handlers update those copies, and nothing reaches the settings store or the running program
 * until Save accepts the dialog and applySettings runs. Filling goes through load, either from the
 * store, which also sets the baseline for the restart notice, or from an imported file, which does
 * not. Imports and exports travel as StatusHub signals that carry a QSettings, and this dialog is
 * itself a listener, so connectControls must have run before either works on its values. The
 * static run drives the whole sequence: it repeats exec() around exports and shows the restart
 * notice last.
 */
#include "ui/mainwindow/settingsdialog.h"

#include "arch/Logger.h"
#include "core/common/apphelpers.h"
#include "core/common/localserver.h"
#include "core/common/logfiles.h"
#include "core/common/privatefile.h"
#include "core/common/seam.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/exportsettingsdialog.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "ui/common/validators/portvalidator.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/welcomepage.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui_settingsdialog.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QUrl>


namespace {

const QString kExportFileName = QStringLiteral("velmorant-settings.ini");
const QString kImportPathKey = QStringLiteral("application/importSettingsPath");
const QString kExportPathKey = QStringLiteral("application/exportSettingsPath");
const QString kSuppressSleepKey = QStringLiteral("application/suppressSleepDefault");
const QString kUdp = QStringLiteral("udp");

// Holds the one callback shared by all dialogs. Being a function-local static, it is constructed
// on first use, so it can be set before a dialog exists.
std::function<void(bool)>& sleepSuppressor()
{
    static std::function<void(bool)> suppressor;
    return suppressor;
}

// Null when there is no main window or when it is not a MainWindow, so callers have to check the
// result.
MainWindow* mainWindow()
{
    return qobject_cast<MainWindow*>(zx::Application::mainWindow());
}

NavBarWidget* navBar()
{
    MainWindow* window = mainWindow();
    return window ? window->navBar() : nullptr;
}

// The target becomes the href that linkActivated reports. Both values go into one arg() call,
// which substitutes in a single pass, so a percent sequence inside the text is not replaced in
// turn. The text is inserted as markup, without escaping.
QString linkLabelText(const char* target, const QString& text)
{
    return AppTheme::prepareStyleSheet(
        QStringLiteral("<a href=\"%1\"><span style=\"text-decoration: underline; color: $UI_2;\">%2</span></a>")
            .arg(QLatin1String(target), text));
}

} // namespace

// Replaces the callback set before. It is not called here; the next Save calls it with the state
// of the check box.
void SettingsDialog::setSleepSuppressor(std::function<void(bool)> suppressor)
{
    sleepSuppressor() = std::move(suppressor);
}

// The order matters: the form must exist before its sections move into the frame, the transport
// list is filled before it is read, and the handlers are connected before load shows the first
// values.
SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SettingsDialog>())
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    // The form is built on a helper widget that the dialog owns, so it does not take up the
    // dialog's own layout, which is set to the frame's main layout further down.
    ui->setupUi(new QWidget(this));

    const QString bannerSheet = QStringLiteral("QWidget { background-color: $SECTION_BAND; } QLabel { color: $UI_2; }");
    for (QWidget* banner : {ui->applicationBanner, ui->serverBanner, ui->troubleshootingBanner})
        AppTheme::applyStyleSheet(banner, bannerSheet);

    const QString logs = QString::fromStdString(logsDir());
    // The path is used twice, as a URL in the href and as plain text in the link, and both are
    // escaped so that a character such as an ampersand in a folder name cannot break the label's
    // markup.
    const QString logsUrl = QUrl(QStringLiteral("file:%1").arg(logs), QUrl::TolerantMode).toString();
    ui->serverLogLocationaLabel->setText(
        QStringLiteral("<small>Logs location: %1</small>")
            .arg(QStringLiteral("<a href=\"%1\">%2</a>").arg(logsUrl.toHtmlEscaped(), logs.toHtmlEscaped())));

    buildFrame();
    ui->fileDriverType->setView(new QListView(ui->fileDriverType));
    ui->transportType->setView(new QListView(ui->transportType));
    setUpTransport();
    setToolTips();
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(600, 520), QSize(650, 700));
    setUpReceivePort();
    updateLinkLabels();
    // The link texts have their colour written into them, so they have to be built again whenever
    // the theme changes.
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &SettingsDialog::updateLinkLabels);
    connectControls();

    QSettings store;
    load(store, true);
}

SettingsDialog::~SettingsDialog() = default;

// Moves the three sections and the button row out of the helper widget into the scrolling frame,
// whose main layout the constructor then gives to the dialog.
void SettingsDialog::buildFrame()
{
    mFrame = new ScrollablePropertyWidget(tr("Settings"), this);
    mFrame->mContentLayout->addWidget(ui->ApplicationSection);
    mFrame->mContentLayout->addWidget(ui->LocalServerSection);
    mFrame->mContentLayout->addWidget(ui->TroubleshootingSection);
    mFrame->finishScroll();
    // The button row stays in view however far the sections scroll.
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
}

void SettingsDialog::setUpTransport()
{
    ui->transportType->addItem(QStringLiteral("UDP"), kUdp);
    ui->transportType->addItem(QStringLiteral("TCP"), QStringLiteral("tcp"));
    // An empty name stands for UDP, also when there is no local server to ask.
    mCurrentTransport = LocalServer::sSingleton ? LocalServer::sSingleton->defaultTransport() : QString();
    const QString shown = mCurrentTransport.isEmpty() ? kUdp : mCurrentTransport;
    int index = ui->transportType->findData(shown);
    // A transport that is not in the list gets its own entry, so that it is shown as it is and
    // Save does not change it unasked. With a name other than udp and tcp, findData gives -1, the
    // entry is added as the third and index 2 is selected.
    if (index < 0) {
        ui->transportType->addItem(shown, shown);
        index = ui->transportType->count() - 1;
    }
    ui->transportType->setCurrentIndex(index);
}

void SettingsDialog::setToolTips()
{
    ui->receivePort->setToolTip(toolTipText(64));
    ui->fileDriverType->setToolTip(toolTipText(63));
    ui->resetLink->setToolTip(toolTipText(21));
    ui->hideWelcomePage->setToolTip(toolTipText(62));
    ui->hideMenuBar->setToolTip(toolTipText(61));
    ui->startTransferImmediately->setToolTip(toolTipText(65));
    ui->enableTelemetry->setToolTip(toolTipText(67));
    ui->disableReads->setToolTip(toolTipText(68));
    ui->disableWrites->setToolTip(toolTipText(69));
    ui->disableCheckpoints->setToolTip(toolTipText(70));
    ui->saveServerLogs->setToolTip(toolTipText(71));
    ui->buttons->button(QDialogButtonBox::Save)->setToolTip(toolTipText(22));
    ui->buttons->button(QDialogButtonBox::Cancel)->setToolTip(toolTipText(20));
    ui->transportType->setToolTip(
        tr("How this computer sends files to everywhere. Auto lets each transfer be carried the usual way (QUIC over "
           "UDP, BBR). CUBIC and BBR pick the congestion controller; TCP changes the transport itself, for networks "
           "that block or throttle UDP.\n\n"
           "This is your machine's own sending policy, applied to every transfer it starts. It takes effect on the "
           "next connection -- transfers already running are not interrupted.\n\n"
           "It sets the default route of this server's transport routing table. Any per-peer routes set from the "
           "command line are left alone."));
}

void SettingsDialog::setUpReceivePort()
{
    mPortValidator = new PortValidator(this);
    // Zero lies below the minimum of 1024 and is therefore allowed separately.
    mPortValidator->mMinimum = 1024;
    mPortValidator->mAllowZero = true;
    mPortValidator->mRequiredMessage = tr("Required to receive files");
    ui->receivePort->setValidator(mPortValidator);
}

void SettingsDialog::updateLinkLabels()
{
    ui->resetLink->setText(linkLabelText("reset", tr("Reset")));
    ui->importLink->setText(linkLabelText("import", tr("Import")));
    ui->exportLink->setText(linkLabelText("export", tr("Export")));
}

// Each handler copies a control's new value into the member that writeSettings later stores. The
// menu bar, welcome page, immediate start, transport and troubleshooting controls have no handler
// here; they are read straight from the form on Save.
void SettingsDialog::connectControls()
{
    connect(ui->fontSize, &QComboBox::currentIndexChanged, this, [this](int index) { mFontSize = index; });
    connect(ui->themeVariant, &QComboBox::currentIndexChanged, this, [this](int index) { mThemeVariant = index; });
    connect(ui->receivePort->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Text that is not a number, the empty text included, gives 0. Setting the text from code
        // does not emit editingFinished, so load has to assign the port itself.
        mServerSettings.receivePort = uint16_t(ui->receivePort->lineEdit()->text().toInt());
    });
    connect(ui->fileDriverType, &QComboBox::currentIndexChanged, this,
            [this](int index) { mServerSettings.fileDriverType = index; });
    connect(ui->enableTelemetry, &QCheckBox::toggled, this, [this](bool on) { mServerSettings.telemetryEnabled = on; });
    connect(ui->enableSuppressSleep, &QCheckBox::toggled, this, [this](bool on) { mSuppressSleep = on; });
    connect(ui->saveServerLogs, &QCheckBox::toggled, this, [this](bool on) { mServerSettings.saveSessionLogs = on; });
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(ui->resetLink, &QLabel::linkActivated, this, &SettingsDialog::resetSettings);
    connect(ui->importLink, &QLabel::linkActivated, this, &SettingsDialog::importSettings);
    connect(ui->exportLink, &QLabel::linkActivated, this, &SettingsDialog::requestExport);

    StatusHub* hub = StatusHub::instance();
    // importSettingsFrom and exportSettingsTo do not call this dialog directly; these two
    // connections are how its values are read from and written to their files.
    connect(hub, &StatusHub::importSettingsRequested, this, &SettingsDialog::loadSettings);
    connect(hub, &StatusHub::exportSettingsRequested, this, &SettingsDialog::writeSettings);

    connect(ui->fileDriverType, &qv::NoWheelComboBox::aboutToShowPopup, this,
            [this] { mFrame->ensureScrollWidgetVisible(ui->fileDriverType); });
    connect(ui->fileDriverType, &qv::NoWheelComboBox::afterShowPopup, this, [this] {
        mFrame->ensureScrollWidgetVisible(ui->fileDriverType);
        ui->fileDriverType->repaint();
    });

    QPushButton* save = ui->buttons->button(QDialogButtonBox::Save);
    AppTheme::setPrimaryStyle(save);
    // Save runs applySettings through the accepted signal, before exec() returns, so run can rely
    // on the restart flag being up to date.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, &SettingsDialog::applySettings);

    StatusHub::relay(this);
}

// Listens for imports on the hub; a null pointer leaves the dialog as it is.
void SettingsDialog::loadSettings(QSettings* settings)
{
    if (settings)
        load(*settings, false);
}

void SettingsDialog::load(const QSettings& settings, bool fromStore)
{
    const QStringList groups = settings.childGroups();
    // A source without a theme or server group gives the defaults for that group, not the values
    // edited so far. An import file that holds only server settings therefore puts the font size
    // and theme back to 0.
    const bool hasTheme = groups.contains(QStringLiteral("theme"));
    const int fontSize = hasTheme ? settings.value(QStringLiteral("theme/fontSize"), 0).toInt() : 0;
    const int themeVariant = hasTheme ? settings.value(QStringLiteral("theme/variant"), 0).toInt() : 0;
    const ServerSettings server =
        groups.contains(QStringLiteral("server")) ? readServerSettings(settings) : ServerSettings();

    // Showing the values runs the controls' handlers; the values read stay the edited ones, also
    // where a control has no entry for them.
    ui->fontSize->setCurrentIndex(fontSize);
    ui->themeVariant->setCurrentIndex(themeVariant);
    ui->receivePort->lineEdit()->setText(QString::number(server.receivePort));
    ui->fileDriverType->setCurrentIndex(server.fileDriverType);
    ui->enableTelemetry->setChecked(server.telemetryEnabled);
    ui->saveServerLogs->setChecked(server.saveSessionLogs);
    mFontSize = fontSize;
    mThemeVariant = themeVariant;
    mServerSettings = server;

    // Unlike the groups above, a missing application group leaves the current choice alone. A
    // group without this key gives true.
    if (groups.contains(QStringLiteral("application")))
        mSuppressSleep = settings.value(kSuppressSleepKey, true).toBool();
    ui->enableSuppressSleep->setChecked(mSuppressSleep);

    loadLiveState();

    // Only the store's values count for the restart notice: they are what the running program
    // started with, so an import that changes a restart-bound value still needs a restart.
    if (fromStore) {
        mStoredServerSettings = mServerSettings;
        mStoredFontSize = mFontSize;
    }
}

// Shows what the running program does now, since load takes none of these from the QSettings. It
// runs on every load, so an import or a reset also drops unsaved changes to these boxes. A box
// whose window or page does not exist keeps its state.
void SettingsDialog::loadLiveState()
{
    MainWindow* window = mainWindow();
    NavBarWidget* bar = navBar();
    if (bar && bar->welcomePage())
        ui->hideWelcomePage->setChecked(!bar->welcomePage()->mShowAtStartup);
    // isHidden tells whether the menu bar itself was hidden. isVisible would also be false while
    // only the main window is not shown.
    if (window)
        ui->hideMenuBar->setChecked(window->menuBar()->isHidden());
    if (bar && bar->sendReceiveWidget())
        ui->startTransferImmediately->setChecked(bar->sendReceiveWidget()->startImmediately());
    ui->disableReads->setChecked(sDisableReads);
    ui->disableWrites->setChecked(sDisableWrites);
    ui->disableCheckpoints->setChecked(sDisableCheckpoints);
}

// Serves both Save, with the store, and the hub's export, with the chosen file. It writes the
// edited members, so an export also contains changes that have not been saved. The mode is unnamed
// because nothing written here depends on it.
void SettingsDialog::writeSettings(QSettings* settings, SettingsWriteMode)
{
    if (!settings)
        return;
    emit StatusHub::instance()->applicationSettingsChanged();
    writeServerSettings(mServerSettings, *settings);
    settings->setValue(kSuppressSleepKey, mSuppressSleep);
    settings->setValue(QStringLiteral("theme/fontSize"), mFontSize);
    settings->setValue(QStringLiteral("theme/variant"), mThemeVariant);
}

// Goes back to the stored values, not to factory defaults, and drops the unsaved edits held in the
// members. The restart baseline is read again as well.
void SettingsDialog::resetSettings()
{
    QSettings store;
    load(store, true);
}

// Stores the edited values first and then applies what can change at once. A failed write is
// reported, but the steps after it still run, so the running program takes the new values either
// way.
void SettingsDialog::applySettings()
{
    QSettings store;
    writeSettings(&store);
    // Writing is otherwise deferred; sync makes status() tell whether the values really reached
    // the store.
    store.sync();
    if (store.status() != QSettings::NoError) {
        LOG_ERROR("The application settings could not be written to the settings store (status=%d).",
                  int(store.status()));
        emit statusError(StatusMessage(tr("Settings could not be saved: the settings store cannot be written.")));
    }
    applyLiveState();
    // Calling an empty std::function throws, so Save skips this step when no callback was set.
    if (sleepSuppressor())
        sleepSuppressor()(ui->enableSuppressSleep->isChecked());
    sDisableReads = ui->disableReads->isChecked();
    sDisableWrites = ui->disableWrites->isChecked();
    sDisableCheckpoints = ui->disableCheckpoints->isChecked();
    applyTransport();
    // The baseline is deliberately not moved to the new values here: restartNoticeText compares
    // with it afterwards to name the changes.
    if (restartBoundChanged())
        mRestartNotice = true;
}

void SettingsDialog::applyLiveState()
{
    NavBarWidget* bar = navBar();
    if (bar && bar->welcomePage()) {
        // The dialog's box says hide while the page's member says show, hence the negation. The
        // page's own check box is set too, so that both agree.
        bar->welcomePage()->mShowAtStartup = !ui->hideWelcomePage->isChecked();
        bar->welcomePage()->mHideWelcomePage->setChecked(ui->hideWelcomePage->isChecked());
    }
    if (MainWindow* window = mainWindow())
        window->menuBar()->setVisible(!ui->hideMenuBar->isChecked());
    if (bar && bar->sendReceiveWidget())
        bar->sendReceiveWidget()->setStartImmediately(ui->startTransferImmediately->isChecked());
}

// Compares with empty read as udp, so a Save without a change leaves the server's default alone.
// Starting from empty, choosing tcp sets the server to tcp and keeps that name; choosing udp later
// passes udp to the server and goes back to the empty name.
void SettingsDialog::applyTransport()
{
    const QString chosen = ui->transportType->currentData().toString();
    const QString current = mCurrentTransport.isEmpty() ? kUdp : mCurrentTransport;
    if (chosen == current)
        return;
    if (LocalServer::sSingleton)
        LocalServer::sSingleton->setDefaultTransport(chosen);
    mCurrentTransport = chosen == kUdp ? QString() : chosen;
}

// The theme variant, the sleep choice and the transport are not compared, so changing only those
// brings up no notice.
bool SettingsDialog::restartBoundChanged() const
{
    return mFontSize != mStoredFontSize || !(mServerSettings == mStoredServerSettings);
}

// Adds one paragraph for each changed value. If the font size goes from 0 to 2 and the port from 0
// to 5000, the text is the heading followed by the font size and port lines.
QString SettingsDialog::restartNoticeText() const
{
    if (!restartBoundChanged())
        return {};
    QString text = tr("<p>The following changes require an application restart to take effect:</p>");
    if (mFontSize != mStoredFontSize)
        text += tr("<p>Font size</p>");
    if (mServerSettings.receivePort != mStoredServerSettings.receivePort)
        text += tr("<p>Local server receive UDP port</p>");
    if (mServerSettings.fileDriverType != mStoredServerSettings.fileDriverType)
        text += tr("<p>File driver type</p>");
    if (mServerSettings.telemetryEnabled != mStoredServerSettings.telemetryEnabled)
        text += tr("<p>Analytics</p>");
    if (mServerSettings.saveSessionLogs != mStoredServerSettings.saveSessionLogs)
        text += tr("<p>Save server logs</p>");
    return text;
}

int SettingsDialog::run(QWidget* parent)
{
    SettingsDialog dialog(parent);
    int result = dialog.exec();
    // The export runs while the dialog is hidden; the same dialog comes back with its edits.
    while (dialog.mExportRequested) {
        // Cleared before the dialog is shown again; otherwise the loop would start another export
        // after every exec().
        dialog.mExportRequested = false;
        dialog.exportSettings();
        result = dialog.exec();
    }
    if (dialog.mRestartNotice) {
        dialog.mRestartNotice = false;
        MessageDialog notice(tr("Settings Changed"), dialog.restartNoticeText(), &dialog);
        notice.setOkOnly();
        notice.exec();
    }
    return result;
}

// The flag has to be set before hide, because hiding ends the exec() in run, which then looks at
// the flag. Hiding is neither accept nor reject, so nothing is applied and the edits stay in the
// dialog.
void SettingsDialog::requestExport()
{
    mExportRequested = true;
    hide();
}

void SettingsDialog::importSettings()
{
    QSettings store;
    const QString folder = store.value(kImportPathKey, homeDirectory()).toString();
    QWidget* parent = zx::Application::mainWindow();
    UserQuestions* questions = Seam<UserQuestions>::get();
    // Without a UserQuestions object the name stays empty, which counts as a cancelled choice.
    const QString file = questions ? questions->chooseOpenFile(parent, tr("Import Settings"), folder,
                                                               QStringLiteral("Settings files (*.ini)"))
                                   : QString();
    if (file.isEmpty())
        return;
    // The folder is remembered before the file is read, so it is kept even when the import fails.
    const QString chosenFolder = QFileInfo(file).absolutePath();
    if (chosenFolder != folder)
        store.setValue(kImportPathKey, chosenFolder);
    importSettingsFrom(file);
}

// Loads the file into the dialog only; the values reach the store when the user saves. Gives
// false, after reporting it, when the file is missing, unreadable or not valid INI.
bool SettingsDialog::importSettingsFrom(const QString& path)
{
    const QFileInfo info(path);
    // An absent or unreadable file would otherwise read as an empty one and load the defaults.
    bool ok = info.isFile() && info.isReadable();
    std::unique_ptr<QSettings> settings;
    if (ok) {
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        ok = settings->status() == QSettings::NoError;
    }
    if (!ok) {
        LOG_ERROR("Settings could not be imported from '%s'.", path.toUtf8().constData());
        emit statusError(StatusMessage(tr("Settings could not be imported from %1.").arg(path)));
        return false;
    }
    // The settings object is destroyed when this function returns, so listeners must read from it
    // during the signal and not keep the pointer.
    emit StatusHub::instance()->importSettingsRequested(settings.get());
    emit statusMessage(StatusMessage(tr("Settings imported.").simplified()));
    return true;
}

void SettingsDialog::exportSettings()
{
    QSettings store;
    const QString folder = store.value(kExportPathKey, homeDirectory()).toString();
    ExportSettingsDialog dialog(zx::Application::mainWindow(), tr("Export Application Settings"), folder);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.exportFolder() != folder)
        store.setValue(kExportPathKey, dialog.exportFolder());
    exportSettingsTo(dialog.exportFolder(), dialog.includePasswords());
}

// Writes into a fixed file name in the given folder and replaces the settings of an earlier export
// there. The folder must exist; otherwise the file is not even prepared.
bool SettingsDialog::exportSettingsTo(const QString& folder, bool includePasswords)
{
    const QString path = QDir(folder).filePath(kExportFileName);
    bool ok = QFileInfo(folder).isDir() && preparePrivateFile(path);
    if (ok) {
        QSettings file(path, QSettings::IniFormat);
        // QSettings merges with what the file already holds, so without this, keys from an earlier
        // export would survive.
        file.clear();
        // Each listener adds its own values to the same file and is told whether passwords may be
        // included. The file object lives only in this block, so listeners must write during the
        // signal.
        emit StatusHub::instance()->exportSettingsRequested(
            &file, includePasswords ? SettingsWriteMode::WithPasswords : SettingsWriteMode::WithoutPasswords);
        // Forces the write now, so that the status checked next covers it and success is not
        // announced too early.
        file.sync();
        ok = file.status() == QSettings::NoError;
    }
    if (!ok) {
        LOG_ERROR("Application settings could not be exported to '%s'.", path.toUtf8().constData());
        emit statusError(StatusMessage(tr("Application settings could not be exported to %1.").arg(path)));
        return false;
    }
    emit statusMessage(StatusMessage(tr("Application settings exported.").simplified()));
    return true;
}
