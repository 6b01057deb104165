/*
 * Shows a transfer before it starts and lets the user change its files, name, patterns and
 * options. The constructor builds the widgets first, then connects the file model and the folder
 * size request, and only then adds the items, so that the first ones are counted and measured too.
 * The flag boxes update their members on each toggle, while the symlink choice and the preview
 * switch are stored in accept; text fields, urgency and file list are read from the widgets and
 * the model when asked for. The result code tells the caller whether to start, to add files or to
 * cancel.
 */
#include "ui/sendreceive/transferstartdialog.h"

#include "core/browser/connection/filesmodelsizerequest.h"
#include "core/browser/sendlist/filesmodel.h"
#include "core/browser/sendlist/filesproxymodel.h"
#include "core/monitor/transferstatus.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/browser/sendlist/filessizelabel.h"
#include "ui/browser/sendlist/filestreeview.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/validatedlineedit.h"
#include "ui/common/validators/commaseparatedpathandextensionsvalidator.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/clickablelabel.h"
#include "widgets/src/nowheelcombobox.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Below these API versions a server knows no urgency, or cannot skip files with errors.
constexpr int kUrgencyApiVersion = 47;
constexpr int kSkipErrorsApiVersion = 37;

// The dynamic property is there for style sheets to select on. It is set before the label is first
// shown, so the style needs no refresh to notice it.
QLabel* compactLabel(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setProperty("compactStyle", true);
    return label;
}

QCheckBox* checkBox(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    return box;
}

} // namespace

TransferStartDialog::TransferStartDialog(const Location& source, const Location& destination, bool keepPending,
                                         const QList<FilesData>& items, bool startImmediately, int symlinkOptions,
                                         int transferFlags, bool transferIndividually, const QString& inclusions,
                                         const QString& exclusions, std::map<std::string, QString>& userData,
                                         const QString& urgency, QWidget* parent)
    : QDialog(parent)
    , mStartImmediately(startImmediately)
    , mSymlinkOptions(symlinkOptions)
    , mTransferFlags(transferFlags)
    , mTransferIndividually(transferIndividually)
    , mKeepPending(keepPending)
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    // Creates the widgets that the rest of the constructor connects and fills, so it has to come
    // before all of that.
    buildForm();
    connect(mBanner, &DialogBanner::close, this, &QDialog::reject);
    // The window has no frame, so closing and moving it depend on the banner's two signals.
    connect(mBanner, &DialogBanner::dragged, this, [this](QPoint offset) { move(pos() + offset); });

    mModel = new FilesModel(this);
    // Connects the model's directoryAdded signal to the size request. It must come after the model
    // is created and before addItems, or the folders in the initial list would never be queued for
    // measuring.
    startSizeRequest(source);
    connect(mModel, &FilesModel::sizeChanged, mSizeCountLabel, &FilesSizeLabel::setSize);
    connect(mModel, &FilesModel::countChanged, mSizeCountLabel, &FilesSizeLabel::setCount);
    // The count and size connections are in place before updateTotals and addItems, so the label
    // and the start button follow the list from its first change.
    connect(mModel, &FilesModel::countChanged, this, &TransferStartDialog::onCountChanged);
    mTreeView->proxyModel()->setSourceModel(mModel);
    mModel->updateTotals();
    mModel->addItems(items);

    mFromToLabel->setText(QStringLiteral("%1 \u279B %2").arg(source.mName, destination.mName));
    mStartImmediatelyBox->setChecked(startImmediately);
    setUpToolTips();
    setUpChoices(symlinkOptions, urgency, source.mApiVersion);
    // Skipping files with errors concerns reading and writing, so both servers must support it,
    // while urgency depends on the source alone. With a source at version 40 and a destination at
    // 36, the skip box is hidden because of the destination, and urgency because 40 is below 47.
    setUpFlags(transferFlags, transferIndividually,
               source.mApiVersion >= kSkipErrorsApiVersion && destination.mApiVersion >= kSkipErrorsApiVersion);
    // The map may lack either key, and at() throws on a missing one. The dialog only reads the map
    // here; updateUserData writes the edits back.
    if (userData.count("name"))
        mNameEdit->setText(userData.at("name"));
    if (userData.count("description"))
        mDescEdit->setText(userData.at("description"));
    setUpPatterns(inclusions, exclusions);
    // Hidden explicitly, so that the first click on the label finds isHidden() true and opens the
    // section.
    mAdvancedSettings->hide();
    connect(mShowHideLabel, &zx::ClickableLabel::clicked, this, &TransferStartDialog::onShowHideLableClicked);
    fitToScreen();
}

// Ends the size request while the model still exists: the model is a child object, and the QObject
// base destructor deletes it only after this body has run.
TransferStartDialog::~TransferStartDialog()
{
    // Folders still waiting are answered as removed; sizes arriving later are not waited for.
    mSizeRequest->clear();
    mSizeRequest.reset();
}

// Only creates and arranges the widgets; contents and choices are filled in by the setUp methods
// and the constructor. The order of the addWidget calls is the order on screen: banner, route,
// scrolling middle part, buttons.
void TransferStartDialog::buildForm()
{
    setObjectName(QStringLiteral("TransferStartDialog"));
    resize(863, 1142);
    setWindowTitle(tr("Transfer ready"));
    mMainLayout = new QVBoxLayout(this);
    mMainLayout->setContentsMargins(0, 0, 0, 0);
    mMainLayout->setSpacing(0);

    mBanner = new DialogBanner(this, tr("Transfer Preview"));
    mBanner->setObjectName(QStringLiteral("dialogBanner"));
    mBanner->setMinimumHeight(40);
    mMainLayout->addWidget(mBanner);
    mMainLayout->addWidget(buildRouteBand());

    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // Lets the contents follow the width of the view. With the horizontal scroll bar switched off,
    // anything wider than the view could not be reached.
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contents = new QWidget(scrollArea);
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // The selector names the object set just above, so the background applies to this widget and
    // not to its children. Changing one name without the other loses the color.
    AppTheme::applyStyleSheet(contents,
                              QStringLiteral("QWidget#scrollAreaWidgetContents { background-color: $UI_8; }"));
    auto* contentLayout = new QVBoxLayout(contents);
    contentLayout->setContentsMargins(24, 12, 24, 12);
    contentLayout->setSpacing(8);

    mTreeView = new FilesTreeView(contents);
    mTreeView->setObjectName(QStringLiteral("treeView"));
    mTreeView->setMinimumSize(258, 258);
    // The stretch factor gives the file list the spare height ahead of the rows with no stretch.
    contentLayout->addWidget(mTreeView, 1);
    auto* removeLabel = new QLabel(contents);
    removeLabel->setObjectName(QStringLiteral("removeLabel"));
    removeLabel->setAlignment(Qt::AlignCenter);
    removeLabel->setTextFormat(Qt::RichText);
    removeLabel->setText(tr("<p><small>To remove items from the transfer, select, then press delete.</small></p>"));
    AppTheme::applyStyleSheet(removeLabel, QStringLiteral("QLabel { color: $CELL_MUTED; }"));
    contentLayout->addWidget(removeLabel);
    // The widget is created with the dialog as its parent, but adding it to this layout moves it
    // under contents, so it scrolls with the rest.
    contentLayout->addWidget(buildUserData());

    mShowHideLabel = new zx::ClickableLabel(contents);
    mShowHideLabel->setObjectName(QStringLiteral("showHideAdvanceSettings_Label"));
    mShowHideLabel->setTextFormat(Qt::RichText);
    mShowHideLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mShowHideLabel->setText(tr("Show Advanced Settings"));
    AppTheme::applyStyleSheet(mShowHideLabel,
                              QStringLiteral("border-bottom-width: 1px; border-bottom-style: solid; "
                                             "border-radius: 0px;border-color: $LINK_UNDERLINE"));
    contentLayout->addWidget(mShowHideLabel, 0, Qt::AlignLeft);
    contentLayout->addWidget(buildAdvancedSettings());

    auto* urgencyRow = new QHBoxLayout;
    mUrgencyLabel = compactLabel(QStringLiteral("urgencyLabel"), tr("Urgency"), contents);
    mUrgencyBox = new qv::NoWheelComboBox(contents);
    mUrgencyBox->setObjectName(QStringLiteral("urgencyOptions"));
    mUrgencyBox->setProperty("popupStyle", true);
    mUrgencyBox->setMinimumSize(120, 40);
    mUrgencyBox->setMaximumSize(200, 40);
    urgencyRow->addWidget(mUrgencyLabel);
    urgencyRow->addWidget(mUrgencyBox);
    urgencyRow->addStretch(1);
    contentLayout->addLayout(urgencyRow);

    mStartImmediatelyBox = checkBox(QStringLiteral("startTransfersImmediately"),
                                    tr("Hide transfer preview (do not show this window)"), contents);
    contentLayout->addWidget(mStartImmediatelyBox);
    // Kept as a member because onShowHideLableClicked resizes it. The layout owns it once it is
    // added.
    mSpacer = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    contentLayout->addItem(mSpacer);
    // The contents already have their layout here, which QScrollArea needs in order to size and
    // show them. The scroll area takes ownership of the widget.
    scrollArea->setWidget(contents);
    mMainLayout->addWidget(scrollArea, 1);
    mMainLayout->addWidget(buildButtons());
}

// Creates the two labels of the header: the constructor sets the route text, and the model's
// signals keep size and count up to date.
QWidget* TransferStartDialog::buildRouteBand()
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    AppTheme::applyStyleSheet(frame, QStringLiteral("QFrame { background-color: $ROUTE_BAND; }"));
    auto* layout = new QVBoxLayout(frame);
    layout->setObjectName(QStringLiteral("verticalLayout_3"));
    layout->setSpacing(12);
    layout->setContentsMargins(0, 8, 0, 12);
    mFromToLabel = new QLabel(frame);
    mFromToLabel->setObjectName(QStringLiteral("fromToLabel"));
    mFromToLabel->setAlignment(Qt::AlignCenter);
    mSizeCountLabel = new FilesSizeLabel(frame);
    mSizeCountLabel->setObjectName(QStringLiteral("sizeCountLabel"));
    mSizeCountLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(mFromToLabel);
    layout->addWidget(mSizeCountLabel);
    return frame;
}

// The two fields map to the "name" and "description" keys of the user data, which the constructor
// reads and updateUserData writes.
QWidget* TransferStartDialog::buildUserData()
{
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("userDataWidget"));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    mNameEdit = new QLineEdit(widget);
    mNameEdit->setObjectName(QStringLiteral("userDataNameEdit"));
    mDescEdit = new QLineEdit(widget);
    mDescEdit->setObjectName(QStringLiteral("userDataDescEdit"));
    layout->addWidget(compactLabel(QStringLiteral("userDataNameLabel"), tr("Transfer Name"), widget));
    layout->addWidget(mNameEdit);
    layout->addWidget(compactLabel(QStringLiteral("userDataDescLabel"), tr("Description"), widget));
    layout->addWidget(mDescEdit);
    return widget;
}

// Stores the section in mAdvancedSettings as well as returning it, since the whole block is shown
// and hidden as one widget.
QWidget* TransferStartDialog::buildAdvancedSettings()
{
    mAdvancedSettings = new QWidget(this);
    mAdvancedSettings->setObjectName(QStringLiteral("advanceSettingsWidgets"));
    mAdvancedSettings->setMinimumHeight(360);
    auto* layout = new QVBoxLayout(mAdvancedSettings);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* exclusionLabel = new QLabel(tr("Exclusions (e.g. *.mp4, *.mov, */folder):"), mAdvancedSettings);
    exclusionLabel->setObjectName(QStringLiteral("exclusionLabel"));
    mExclusionEdit = new ValidatedLineEditWidget(mAdvancedSettings);
    mExclusionEdit->setObjectName(QStringLiteral("exclusionLineEdit"));
    auto* inclusionLabel = new QLabel(tr("Inclusions (e.g. *.mp4, *.mov, */folder):"), mAdvancedSettings);
    inclusionLabel->setObjectName(QStringLiteral("inclusionLabel"));
    mInclusionEdit = new ValidatedLineEditWidget(mAdvancedSettings);
    mInclusionEdit->setObjectName(QStringLiteral("inclusionLineEdit"));
    for (ValidatedLineEditWidget* edit : {mExclusionEdit, mInclusionEdit}) {
        edit->setMinimumHeight(40);
        edit->setMaximumHeight(55);
    }
    layout->addWidget(exclusionLabel);
    layout->addWidget(mExclusionEdit);
    layout->addWidget(inclusionLabel);
    layout->addWidget(mInclusionEdit);

    layout->addWidget(compactLabel(QStringLiteral("fileModTimeLabel"), tr("File Transfer Options"), mAdvancedSettings));
    auto* timeRow = new QHBoxLayout;
    mPreserveMTime = checkBox(QStringLiteral("preserveMTimeFlag"), tr("Preserve file time"), mAdvancedSettings);
    mCopyNewer = checkBox(QStringLiteral("copyNewerFlag"), tr("Copy only newer"), mAdvancedSettings);
    timeRow->addWidget(mPreserveMTime);
    timeRow->addWidget(mCopyNewer);
    timeRow->addStretch(1);
    layout->addLayout(timeRow);
    mSkipErrorFiles = checkBox(QStringLiteral("skipErrorFilesFlag"), tr("Skip files with read or write error"),
                               mAdvancedSettings);
    layout->addWidget(mSkipErrorFiles);
    mIndividually = checkBox(QStringLiteral("transferFilesIndividually"), tr("Transfer files individually"),
                             mAdvancedSettings);
    layout->addWidget(mIndividually);

    layout->addWidget(compactLabel(QStringLiteral("symlinkLabel"), tr("Symbolic Links"), mAdvancedSettings));
    // Stays empty here; setUpChoices adds the entries and selects one.
    mSymlinkOptionsBox = new qv::NoWheelComboBox(mAdvancedSettings);
    mSymlinkOptionsBox->setObjectName(QStringLiteral("symlinkOptions"));
    mSymlinkOptionsBox->setFixedHeight(40);
    layout->addWidget(mSymlinkOptionsBox);
    layout->addStretch(1);
    return mAdvancedSettings;
}

// The three buttons end the dialog in different ways: starting goes through accept, while the
// other two call done with their own result codes.
QWidget* TransferStartDialog::buildButtons()
{
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("buttonsGroup"));
    group->setMinimumHeight(56);
    auto* row = new QHBoxLayout(group);
    row->setSpacing(8);
    row->setContentsMargins(24, 0, 24, 0);
    row->addStretch(1);
    mCancelButton = new QPushButton(tr("Cancel"), group);
    mCancelButton->setObjectName(QStringLiteral("cancelButton"));
    mAddFilesButton = new QPushButton(tr("Add more files"), group);
    mAddFilesButton->setObjectName(QStringLiteral("addFilesButton"));
    mStartButton = new QPushButton(tr("Start transfer"), group);
    mStartButton->setObjectName(QStringLiteral("startTransferButton"));
    // Makes Enter start the transfer, also from a text field, unless another button has the focus.
    mStartButton->setDefault(true);
    AppTheme::setPrimaryStyle(mStartButton);
    row->addWidget(mCancelButton);
    row->addWidget(mAddFilesButton);
    row->addWidget(mStartButton);
    connect(mStartButton, &QPushButton::clicked, this, &TransferStartDialog::accept);
    // Calling done directly skips accept, so mStartImmediately and mSymlinkOptions keep the values
    // given to the constructor when the user adds files or cancels.
    connect(mAddFilesButton, &QPushButton::clicked, this, [this] { done(kAddFiles); });
    connect(mCancelButton, &QPushButton::clicked, this, [this] { done(kCancel); });
    return group;
}

// Sets up the loop that measures folders: the model announces a new folder, the request queues it,
// and the answer goes back into the model through setDirectorySize. The model must already exist.
// The path travels with a persistent index, which keeps following its row while other rows are
// added or removed.
void TransferStartDialog::startSizeRequest(const Location& source)
{
    mSizeRequest = makeFilesModelSizeRequest(source.mAddress.toStdString(), source.mApiControlPort, source.mLogin,
                                             source.hostIdentityForCheck(), source.certificateCheck());
    mSizeRequest->startOnce();
    connect(mSizeRequest.get(), &FilesModelSizeRequest::directorySize, mModel, &FilesModel::setDirectorySize);
    // The lambda holds a plain pointer that does not keep the request alive. It is valid as long
    // as mSizeRequest is, so no folder may be added to the model after the request has been
    // released.
    FilesModelSizeRequest* request = mSizeRequest.get();
    connect(mModel, &FilesModel::directoryAdded, this,
            [request](const boost::filesystem::path& path, const QPersistentModelIndex& index) {
                request->queueDirectory(zx::velmorant::RemotePath(path.string()), index);
            });
}

void TransferStartDialog::setUpToolTips()
{
    mStartImmediatelyBox->setToolTip(toolTipText(60));
    mAddFilesButton->setToolTip(toolTipText(59));
    // Label and box get the same text, so the hint appears over either of them.
    mUrgencyLabel->setToolTip(toolTipText(79));
    mUrgencyBox->setToolTip(toolTipText(79));
    mSymlinkOptionsBox->setToolTip(toolTipText(73));
    mPreserveMTime->setToolTip(toolTipText(58));
    mCopyNewer->setToolTip(toolTipText(10));
    mSkipErrorFiles->setToolTip(toolTipText(72));
    mIndividually->setToolTip(toolTipText(85));
}

// Fills both combo boxes and selects the given values, with a fallback for values that are not in
// the lists.
void TransferStartDialog::setUpChoices(int symlinkOptions, const QString& urgency, int apiVersion)
{
    mSymlinkOptionsBox->addItem(tr("Copy contents"), QVariant::fromValue(uint(1)));
    mSymlinkOptionsBox->addItem(tr("Ignore"), QVariant::fromValue(uint(0)));
    // The item data, not the position, is the option's value. An option of 0 selects index 1,
    // "Ignore", and a value matching no entry, such as 5, leaves index 0, "Copy contents".
    int symlinkIndex = 0;
    for (int i = 0; i < mSymlinkOptionsBox->count(); ++i) {
        if (mSymlinkOptionsBox->itemData(i).toInt() == symlinkOptions)
            symlinkIndex = i;
    }
    mSymlinkOptionsBox->setCurrentIndex(symlinkIndex);

    for (const std::string& name : urgencyNames())
        mUrgencyBox->addItem(QString::fromStdString(name));
    // The name must match an entry exactly, including case; an unknown or empty one becomes
    // "medium".
    mUrgency = mUrgencyBox->findText(urgency, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 ? urgency
                                                                                                : QStringLiteral("medium");
    mUrgencyBox->setCurrentText(mUrgency);
    // A source at version 46 loses the choice and one at 47 keeps it. The given urgency is then
    // overridden too, and mUrgencyShown makes urgency() return the member instead of the box.
    // Asking the box whether it is visible would not do, since it is also not visible once the
    // dialog has closed.
    if (apiVersion < kUrgencyApiVersion) {
        mUrgency = QStringLiteral("medium");
        mUrgencyShown = false;
        mUrgencyLabel->hide();
        mUrgencyBox->hide();
    }
}

// Sets the boxes before connecting them, so these first changes do not run the handlers;
// mTransferFlags already holds the value passed to the constructor.
void TransferStartDialog::setUpFlags(int transferFlags, bool transferIndividually, bool skipErrorsSupported)
{
    mPreserveMTime->setChecked(transferFlags & kPreserveMTimeFlag);
    mCopyNewer->setChecked(transferFlags & kCopyNewerFlag);
    mSkipErrorFiles->setChecked(transferFlags & kSkipErrorFilesFlag);
    mIndividually->setChecked(transferIndividually);
    // The handlers are not connected yet, so unchecking the box does not clear the bit and it has
    // to be cleared here. Without that, a hidden option would still be sent: preserve time plus
    // skip errors becomes preserve time alone.
    if (!skipErrorsSupported) {
        mSkipErrorFiles->setChecked(false);
        mSkipErrorFiles->hide();
        mTransferFlags &= ~kSkipErrorFilesFlag;
    }
    const std::pair<QCheckBox*, int> flagBoxes[] = {
        {mPreserveMTime, kPreserveMTimeFlag}, {mCopyNewer, kCopyNewerFlag}, {mSkipErrorFiles, kSkipErrorFilesFlag}};
    // Each handler changes just its own bit, so flags that have no box in this dialog pass through
    // unchanged.
    for (const auto& [box, bit] : flagBoxes) {
        // The copy "bit = bit" is needed because C++17 does not allow a structured binding to be
        // captured by name. It also keeps the value after the local array is gone.
        connect(box, &QCheckBox::toggled, this, [this, bit = bit](bool on) {
            mTransferFlags = on ? (mTransferFlags | bit) : (mTransferFlags & ~bit);
        });
    }
    // Kept as a bool of its own and not as a bit of mTransferFlags, so it needs a separate
    // handler.
    connect(mIndividually, &QCheckBox::toggled, this, [this](bool on) { mTransferIndividually = on; });
}

// Handles both fields alike, each with its hint and its initial text.
void TransferStartDialog::setUpPatterns(const QString& inclusions, const QString& exclusions)
{
    const std::pair<ValidatedLineEditWidget*, std::pair<QString, QString>> edits[] = {
        {mInclusionEdit, {tr("all file types"), inclusions}}, {mExclusionEdit, {tr("no exclusions"), exclusions}}};
    for (const auto& [edit, texts] : edits) {
        // Validation only marks the field; it never holds the buttons back.
        edit->setValidator(new CommaSeparatedPathAndExtensionsValidator(edit));
        // The placeholder shows only while the field is empty and is not part of its text: with no
        // inclusions the user reads "all file types", but inclusions() returns an empty string.
        edit->lineEdit()->setPlaceholderText(texts.first);
        edit->lineEdit()->setText(texts.second);
    }
}

// Shrinks the dialog if the form's height does not fit on the primary screen. At the initial 863 x
// 1142 with 1040 available, it becomes 863 x 1000 in the top left corner; with 1142 or more
// available it keeps its size.
void TransferStartDialog::fitToScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int available = screen->availableGeometry().height();
        if (available < height())
            setGeometry(0, 0, width(), available - 40);
    }
    // Comes last, so that a geometry restored here takes precedence over the adjustment above.
    restoreDialogGeometry(this, parentWidget(), QSize(), QSize());
}

// Runs whenever the number of files changes. An empty list cannot be started, and it has nothing
// to discard, so the second button then reads "Cancel" even with mKeepPending set. Only the text
// changes; the button ends the dialog with kCancel in both cases.
void TransferStartDialog::onCountChanged(qulonglong count)
{
    mStartButton->setEnabled(count != 0);
    mCancelButton->setText(mKeepPending && count != 0 ? tr("Discard pending files") : tr("Cancel"));
}

void TransferStartDialog::onShowHideLableClicked()
{
    // isHidden() reports the section's own state, whereas isVisible() would also depend on whether
    // its parents are shown.
    const bool hidden = mAdvancedSettings->isHidden();
    if (hidden) {
        // With the section open, the spacer gives up its room to it; closing the section brings
        // back a spacer that takes the empty space below. Before the first click the spacer still
        // has the size from buildForm.
        mSpacer->changeSize(0, 0, QSizePolicy::Ignored, QSizePolicy::Ignored);
        mShowHideLabel->setText(tr("Hide Advanced Settings"));
    } else {
        mSpacer->changeSize(1, 200, QSizePolicy::Expanding, QSizePolicy::Expanding);
        mShowHideLabel->setText(tr("Show Advanced Settings"));
    }
    // Resizing a spacer does not make the layout run again by itself, but showing or hiding a
    // widget in that layout does. This call therefore comes after changeSize, so that both changes
    // take effect together.
    mAdvancedSettings->setVisible(hidden);
}

// Stores the two choices that no toggle handler tracks. They are stored before the base call,
// which closes the dialog and emits accepted, so that a receiver of that signal sees the new
// values.
void TransferStartDialog::accept()
{
    mStartImmediately = mStartImmediatelyBox->isChecked();
    mSymlinkOptions = mSymlinkOptionsBox->currentData().toInt();
    QDialog::accept();
}

// Reads the model and not the list given to the constructor, so items the user has removed are
// missing here.
QList<FilesData> TransferStartDialog::topLevelItems() const
{
    QList<FilesData> items;
    mModel->topLevelItems(items);
    return items;
}

// Returns the text as typed. It is not split or corrected, and it may be text the validator has
// marked.
QString TransferStartDialog::exclusions() const
{
    return mExclusionEdit->lineEdit()->text();
}

QString TransferStartDialog::inclusions() const
{
    return mInclusionEdit->lineEdit()->text();
}

// With the box hidden, the answer is the "medium" set in setUpChoices.
QString TransferStartDialog::urgency() const
{
    return mUrgencyShown ? mUrgencyBox->currentText() : mUrgency;
}

// Writes the two fields back and leaves other keys alone. An emptied field removes its key instead
// of storing an empty value: from name "A", clearing the name and entering description "B" leaves
// only the description. A field holding just spaces is not empty and is stored.
void TransferStartDialog::updateUserData(std::map<std::string, QString>& userData) const
{
    const std::pair<const char*, QLineEdit*> fields[] = {{"name", mNameEdit}, {"description", mDescEdit}};
    for (const auto& [key, edit] : fields) {
        if (edit->text().isEmpty())
            userData.erase(key);
        else
            userData[key] = edit->text();
    }
}
