/*
 * Fills a row from the first endpoint of a found server and turns a chosen endpoint into a
 * Location. The constructor copies the endpoint list, and later steps refer to an endpoint by its
 * index in that copy. With one endpoint a click adds index 0; with several, a menu action carries
 * the index to addLocation(). The saved locations are reached through LocationModel::sSingleton,
 * and both the lookup and the adding do nothing while it is null.
 */
#include "ui/locations/serverdiscoveryitem.h"

#include "arch/Folders.h"
#include "core/locations/location.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/locations/serverdiscoverydetailsdialog.h"
#include "ui_serverdiscoveryitem.h"

#include <QMenu>

namespace {

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

ServerDiscoveryItem::ServerDiscoveryItem(const std::vector<ServerDiscoveryRequest::ServerInfo>& infoList,
                                         QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ServerDiscoveryItem>())
    , mInfoList(infoList)
{
    Q_ASSERT(!mInfoList.empty());
    ui->setupUi(this);
    ui->noteLabel->hide();
    // Everything shown here comes from the server: plain text only.
    const ServerDiscoveryRequest::ServerInfo& first = mInfoList.front();
    ui->addrValue->setText(text(first.host));
    ui->hostValue->setText(text(first.hostName));
    ui->osValue->setText(text(first.serverPlatform));
    ui->versionValue->setText(text(first.version));
    showAlreadyAdded();

    connect(ui->infoLabel, &QLabel::linkActivated, this, &ServerDiscoveryItem::showDetails);
    if (mInfoList.size() == 1)
        connect(ui->addButton, &QToolButton::clicked, this, [this] { addLocation(0); });
    else
        buildAddMenu();
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
ServerDiscoveryItem::~ServerDiscoveryItem() = default;

void ServerDiscoveryItem::showAlreadyAdded()
{
    const LocationModel* model = LocationModel::sSingleton;
    if (!model)
        return;
    const ServerDiscoveryRequest::ServerInfo& first = mInfoList.front();
    for (int row = 0; row < model->rowCount(); ++row) {
        const Location::ID id = model->index(row, 0).data(LocationModel::IdRole).value<Location::ID>();
        const Location* location = model->findById(id);
        if (!location || location->mApiControlPort != first.port)
            continue;
        const std::string address = location->mAddress.toStdString();
        if (address != first.host && address != first.address)
            continue;
        // A token login's user name is the token itself, which is never shown.
        const QString user = location->mLogin.mTokenAuth ? QString() : text(location->mLogin.mUser);
        ui->noteLabel->setText(tr("Already added in locations with account \"%1\"").arg(user));
        ui->noteLabel->show();
        return;
    }
}

void ServerDiscoveryItem::buildAddMenu()
{
    mAddMenu = new QMenu(this);
    for (size_t index = 0; index < mInfoList.size(); ++index) {
        const ServerDiscoveryRequest::ServerInfo& endpoint = mInfoList[index];
        const QString label = endpoint.host != endpoint.address
            ? tr("Add as \"%1\" (%2)").arg(text(endpoint.host), text(endpoint.address))
            : tr("Add as address \"%1\"").arg(text(endpoint.address));
        QAction* action = mAddMenu->addAction(label);
        action->setData(qulonglong(index));
    }
    // In this case the button's clicked signal is not connected: a press only opens the menu, and
    // the menu's triggered signal serves all its actions.
    ui->addButton->setMenu(mAddMenu);
    ui->addButton->setPopupMode(QToolButton::InstantPopup);
    connect(mAddMenu, &QMenu::triggered, this, &ServerDiscoveryItem::addLocationFromAction);
}

void ServerDiscoveryItem::showDetails()
{
    ModalDimmer dimmer;
    ServerDiscoveryDetailsDialog details(this);
    details.setInfoList(mInfoList);
    // exec() returns as soon as the dialog hides, so it is run again on the same object while
    // hiddenForChild() holds.
    do {
        details.exec();
    } while (details.hiddenForChild());
}

void ServerDiscoveryItem::addLocation(size_t index)
{
    if (index >= mInfoList.size() || !LocationModel::sSingleton)
        return;
    const ServerDiscoveryRequest::ServerInfo& endpoint = mInfoList[index];
    Location location;
    location.mName = text(endpoint.hostName);
    location.mAddress = text(endpoint.host);
    location.mApiControlPort = endpoint.port;
    location.mLogin = LoginCredentials(false, userName(), std::string(), PrivateString::encryptString(std::string()));
    LocationModel::sSingleton->duplicateLocation(location);
}

void ServerDiscoveryItem::addLocationFromAction(QAction* action)
{
    addLocation(size_t(action->data().toULongLong()));
}
