/*
 * Builds the page, a strip of three buttons above the Location table, and carries out what the
 * table asks for. Signals from the table end in code here that calls LocationModel or opens the
 * link dialog, while clicks on the header buttons are passed on as signals of this widget. The
 * outcome of sharing is reported through the status signals. The sort order and the width of the
 * first column are kept in QSettings, where restoreHeaderState and saveHeaderState must use the
 * same keys.
 */
#include "ui/locations/locationeditorwidget.h"

#include "arch/Folders.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/values/incrementnamesuffix.h"
#include "core/values/linkurl.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/icontoolbutton.h"
#include "ui/locations/connectlinkdialog.h"
#include "ui/locations/locationeditorlistview.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kGroup = QStringLiteral("locationEditor");

} // namespace

LocationEditorWidget::LocationEditorWidget(QWidget* parent)
    : QWidget(parent)
{
    // Must come first, since the style sheet and the connections below use the widgets it creates.
    buildForm();
    // The buttons' label sits under a 24-pixel icon in a 45-pixel strip: without the tool buttons'
    // usual vertical padding it is not cut off at the bottom.
    AppTheme::applyStyleSheet(mHeaderFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"
                                             "#headerFrame QToolButton { padding: 0px 6px; }"));

    connect(mListView, &LocationEditorListView::requestDuplicateSelectedLocations, this,
            &LocationEditorWidget::duplicateSelectedLocations);
    // Import from the table's context menu goes straight to the model; Import in the header is
    // instead emitted as importLocation.
    connect(mListView, &LocationEditorListView::requestImportLocations, this, [] {
        if (LocationModel::sSingleton)
            LocationModel::sSingleton->importLocations();
    });
    connect(mListView, &LocationEditorListView::requestExportSelectedLocations, this,
            &LocationEditorWidget::exportSelectedLocations);
    connect(mListView, &LocationEditorListView::requestShareSelectedLocation, this,
            &LocationEditorWidget::shareLocation);
    connect(mNewButton, &QToolButton::clicked, this, &LocationEditorWidget::createNewLocation);
    connect(mImportButton, &QToolButton::clicked, this, &LocationEditorWidget::importLocation);
    connect(mDiscoverButton, &QToolButton::clicked, this, &LocationEditorWidget::discoverLocation);

    StatusHub::relay(this);
}

LocationEditorWidget::~LocationEditorWidget() = default;

void LocationEditorWidget::buildForm()
{
    setWindowTitle(QStringLiteral("Velmorant"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    mHeaderFrame = new QFrame(this);
    mHeaderFrame->setObjectName(QStringLiteral("headerFrame"));
    mHeaderFrame->setFixedHeight(45);
    auto* horizontalLayout = new QHBoxLayout(mHeaderFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(10, 0, 20, 0);
    mHeaderLabel = new QLabel(tr("LOCATIONS    "), mHeaderFrame);
    mHeaderLabel->setObjectName(QStringLiteral("headerLabel"));
    mHeaderLabel->setProperty("headerStyle", true);
    horizontalLayout->addWidget(mHeaderLabel);

    // Must exist before the first addVLine or addHeaderButton call, as both append to it; the
    // order of those calls is the order in the strip.
    mButtonLayout = new QHBoxLayout();
    mButtonLayout->setObjectName(QStringLiteral("buttonLayout"));
    mButtonLayout->setSpacing(0);
    addVLine(QStringLiteral("vline_3"));
    mNewButton = addHeaderButton(QStringLiteral("newButton"), tr("New"), QStringLiteral(":/zx/svg/add-item"),
                                 tr("Create new location"));
    addVLine(QStringLiteral("vline_2"));
    mImportButton = addHeaderButton(QStringLiteral("importButton"), tr("Import"), QStringLiteral(":/zx/svg/import"),
                                    tr("Import locations"));
    addVLine(QStringLiteral("vline"));
    mDiscoverButton = addHeaderButton(QStringLiteral("discoverButton"), tr("Discover"),
                                      QStringLiteral(":/zx/svg/discover"), tr("Discover locations"));
    horizontalLayout->addLayout(mButtonLayout);
    horizontalLayout->addStretch();
    verticalLayout->addWidget(mHeaderFrame);

    mListView = new LocationEditorListView(this);
    // Stretch factor 1 gives the table the height left over by the fixed strip.
    verticalLayout->addWidget(mListView, 1);
}

void LocationEditorWidget::addVLine(const QString& name)
{
    auto* line = new QFrame(mHeaderFrame);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setProperty("shadowVLine", true);
    mButtonLayout->addWidget(line);
}

IconToolButton* LocationEditorWidget::addHeaderButton(const QString& name, const QString& text, const QString& icon,
                                                      const QString& toolTip)
{
    auto* button = new IconToolButton(mHeaderFrame);
    button->setObjectName(name);
    button->setThemedIcon(text, icon, 24);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setToolTip(toolTip);
    button->setMinimumHeight(45);
    button->setProperty("subIconStyle", true);
    mButtonLayout->addWidget(button);
    return button;
}

// Reads back what saveHeaderState wrote. When nothing is stored yet, column 0 gets the header's
// minimum section size and the table is sorted by column 0, ascending.
void LocationEditorWidget::restoreHeaderState()
{
    QHeaderView* header = mListView->header();
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.beginReadArray(QStringLiteral("sections"));
    // QSettings numbers array entries from 1 in the stored keys, so index 0 is found under
    // locationEditor/sections/1/width.
    settings.setArrayIndex(0);
    header->resizeSection(0, settings.value(QStringLiteral("width"), header->minimumSectionSize()).toInt());
    settings.endArray();
    const int section = settings.value(QStringLiteral("sortIndicatorSection"), 0).toInt();
    const int order = settings.value(QStringLiteral("sortIndicatorOrder"), 0).toInt();
    // The order is stored as an int: 1 is Qt::DescendingOrder, and any other value falls back to
    // ascending. As sorting is enabled on the table, setting the indicator also sorts the rows.
    header->setSortIndicator(section, order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void LocationEditorWidget::saveHeaderState()
{
    QHeaderView* header = mListView->header();
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.beginWriteArray(QStringLiteral("sections"));
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("width"), header->sectionSize(0));
    // Leaves the array, so that the two sort keys land directly in the locationEditor group, where
    // restoreHeaderState looks for them.
    settings.endArray();
    settings.setValue(QStringLiteral("sortIndicatorSection"), header->sortIndicatorSection());
    settings.setValue(QStringLiteral("sortIndicatorOrder"), int(header->sortIndicatorOrder()));
}

// Returns ids and not indexes, so a caller can change the model while it works through the list
// without its entries shifting.
QList<Location::ID> LocationEditorWidget::selectedLocationIds() const
{
    QList<Location::ID> ids;
    for (const QModelIndex& index : mListView->selectionModel()->selectedRows())
        ids.append(LocationEditorListView::idOfIndex(index));
    return ids;
}

// Makes one copy for each selected id. The id list is built once, before the loop, so copies
// appended on the way are not duplicated themselves.
void LocationEditorWidget::duplicateSelectedLocations()
{
    LocationModel* model = LocationModel::sSingleton;
    if (!model)
        return;
    for (const Location::ID& id : selectedLocationIds()) {
        Location copy;
        // The Local Location is passed over without a message, unlike in the table's deletion, and
        // so is an id that copyById cannot resolve.
        if (Location::isLocalId(id) || !LocationModel::copyById(id, copy))
            continue;
        copy.mCreateTime = QDateTime();
        copy.mId = QUuid::createUuid();
        // Repeats until the name is free: if the original name and its first successor are both
        // taken, the second successor is used. The loop relies on incrementNameSuffix giving a new
        // name on each pass.
        while (model->nameInUse(copy.mName))
            copy.mName = incrementNameSuffix(copy.mName);
        model->appendLocation(copy);
        // Saving inside the loop stores each copy before the next one starts. QSettings writes
        // pending changes when it is destroyed, which happens here at the end of each pass.
        std::unique_ptr<QSettings> store = LocationModel::openStore();
        model->writeSettings(*store);
    }
}

void LocationEditorWidget::exportSelectedLocations()
{
    const QList<Location::ID> ids = selectedLocationIds();
    if (!ids.isEmpty() && LocationModel::sSingleton)
        LocationModel::sSingleton->exportLocations(ids);
}

void LocationEditorWidget::shareLocation(Location::ID id)
{
    Location location;
    if (!LocationModel::copyById(id, location)) {
        emit statusError(StatusMessage(tr("Unable to create location link: location could not be found.")));
        return;
    }
    // A loopback address means the machine it is used on, so the link would lead its recipient to
    // their own computer and not to this server.
    if (location.mAddress == QLatin1String("127.0.0.1") || location.mAddress == QLatin1String("localhost")) {
        emit statusError(StatusMessage(tr("Unable to create location link: location uses loopback address.")));
        return;
    }
    // In a token login the user name is the token itself, a secret that must not travel in a link.
    const LoginCredentials login = location.credentials();
    // With a token login the link is built with an empty user; otherwise it carries the user name.
    const QString user = login.tokenAuth() ? QString() : QString::fromStdString(login.user());
    const QString link =
        makeLinkUrl(LinkAction::Connect, location.mAddress, location.mApiControlPort, QString(), user, QString())
            .toString();
    {
        ModalDimmer dimmer;
        QWidget* main = zx::Application::mainWindow();
        ConnectLinkDialog dialog(main ? main : window(), link, QString::fromStdString(userName()), QString());
        dialog.exec();
    }
    // Sent after the block above has ended, so the dialog and the dimmer are already destroyed
    // when the message goes out.
    emit statusMessage(StatusMessage(tr("Connect link created: %1").arg(link)));
}
