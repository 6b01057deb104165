/*
 * Shows the details of one discovered server in read-only labels. The constructor builds the form
 * and moves its sections into a scrollable frame; setInfoList then fills the labels from the list
 * of endpoints.
 */
#include "ui/locations/serverdiscoverydetailsdialog.h"

#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui_serverdiscoverydetailsdialog.h"

#include <QPushButton>
#include <QStringList>

namespace {

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

ServerDiscoveryDetailsDialog::ServerDiscoveryDetailsDialog(QWidget* parent)
    : zx::HideAndShowModalDialog(parent)
    , ui(std::make_unique<Ui::ServerDiscoveryDetailsDialog>())
{
    // The form is set up on a holder widget, since only its two sections are wanted: they move
    // into the frame below, whose main layout becomes the dialog's.
    ui->setupUi(new QWidget(this));
    mFrame = new ScrollablePropertyWidget(tr("Location Details"), this);
    mFrame->mContentLayout->addWidget(ui->DetailsSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(200, 200), QSize(500, 400));
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(ui->buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDialog::reject);
}

ServerDiscoveryDetailsDialog::~ServerDiscoveryDetailsDialog() = default;

// Lists the address of every endpoint but takes the remaining values from the first one, treating
// the list as one server. An empty list leaves the labels unchanged and keeps front() from being
// called on nothing.
void ServerDiscoveryDetailsDialog::setInfoList(const std::vector<ServerDiscoveryRequest::ServerInfo>& infoList)
{
    if (infoList.empty())
        return;
    QStringList addresses;
    for (const ServerDiscoveryRequest::ServerInfo& endpoint : infoList) {
        // A host that differs from its address is shown with both, as in "studio (address)"; when
        // they are equal the address appears once.
        addresses << (endpoint.host != endpoint.address
                          ? QStringLiteral("%1 (%2)").arg(text(endpoint.host), text(endpoint.address))
                          : text(endpoint.address));
    }
    // All of it comes from the server: the labels show plain text only.
    const ServerDiscoveryRequest::ServerInfo& first = infoList.front();
    ui->addrValue->setText(addresses.join(QLatin1Char('\n')));
    ui->portValue->setText(QString::number(first.port));
    ui->hostValue->setText(text(first.hostName));
    ui->svrNameValue->setText(text(first.serverName));
    ui->uidValue->setText(text(first.serverUid));
    ui->osValue->setText(text(first.serverPlatform));
    ui->versionValue->setText(text(first.version));
    ui->apiVersionValue->setText(QString::number(first.apiVersion));
    ui->revValue->setText(QString::number(first.revision));
}
