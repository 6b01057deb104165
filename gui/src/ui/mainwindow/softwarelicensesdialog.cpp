/*
 * Builds a modal two-pane window with component names in a tree on the left and the chosen licence
 * text on the right. The constructor sets the order: buildForm() makes the splitter, tree and text
 * box, addRows() fills the tree, and the selection signal is connected before a first row is
 * picked, so that picking it already fills the text box. A row holds just its name and, under
 * Qt::UserRole, a Kind; showLicense() uses the two to look the text up in the client's or the
 * embedded server's table.
 */
#include "ui/mainwindow/softwarelicensesdialog.h"

#include "core/common/clientlicenses.h"
#include "core/common/localserver.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "widgets/src/apptheme.h"

#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Compared with the row names to choose the opening row, so it has to equal a key of
// clientLicenses() exactly; otherwise the first client row is chosen.
const char kClientRowName[] = "OpenSSL (QtNetwork)";

} // namespace

SoftwareLicensesDialog::SoftwareLicensesDialog(QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    setObjectName(QStringLiteral("softwareLicenses"));
    setAttribute(Qt::WA_StyledBackground);
    // The frameless window has no system border, so the sheet draws one; the object name in the
    // selector keeps it off child widgets.
    AppTheme::applyStyleSheet(
        this, QStringLiteral("QDialog#softwareLicenses { background: palette(window); border: 1px solid palette(dark); }"));

    QWidget* section = buildForm();
    // Index 0 is the tree and 1 the text box, so of 300 extra pixels about 100 go to the tree and
    // 200 to the text.
    mSplitter->setStretchFactor(0, 1);
    mSplitter->setStretchFactor(1, 2);

    mFrame = new ScrollablePropertyWidget(tr("Software Licenses"), this);
    mFrame->mContentLayout->addWidget(section);
    mFrame->finishScroll();
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(700, 450), QSize());

    addRows();
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::accept);
    connect(mLicenseTree, &QTreeWidget::currentItemChanged, this, &SoftwareLicensesDialog::showLicense);

    // The box opens on the TLS library's licence, whatever order the names sort in.
    QTreeWidgetItem* client = mLicenseTree->topLevelItem(0);
    // Without client rows this stays null, nothing is selected and the text box opens empty.
    QTreeWidgetItem* first = client->childCount() > 0 ? client->child(0) : nullptr;
    for (int i = 0; i < client->childCount(); ++i) {
        if (client->child(i)->text(0) == QLatin1String(kClientRowName))
            first = client->child(i);
    }
    if (first)
        mLicenseTree->setCurrentItem(first);
}

QWidget* SoftwareLicensesDialog::buildForm()
{
    setWindowTitle(tr("Software Licenses"));
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("LicenseSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(16, 0, 16, 16);

    mSplitter = new QSplitter(Qt::Horizontal, section);
    mSplitter->setObjectName(QStringLiteral("splitter"));
    mSplitter->setHandleWidth(4);
    mSplitter->setChildrenCollapsible(false);
    mLicenseTree = new QTreeWidget(mSplitter);
    mLicenseTree->setObjectName(QStringLiteral("licenseTree"));
    mLicenseTree->setColumnCount(1);
    mLicenseTree->setHeaderHidden(true);
    mLicenseTree->setIndentation(16);
    mLicenseTree->setUniformRowHeights(true);
    mLicenseTree->setAnimated(true);
    mLicenseTree->setAllColumnsShowFocus(true);
    mLicenseText = new QPlainTextEdit(mSplitter);
    mLicenseText->setObjectName(QStringLiteral("licenseText"));
    mLicenseText->setReadOnly(true);
    mLicenseText->setUndoRedoEnabled(false);
    mLicenseText->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLicenseText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Both widgets are already children of the splitter; adding them again moves each to the end,
    // which settles the order as tree, then text.
    mSplitter->addWidget(mLicenseTree);
    mSplitter->addWidget(mLicenseText);
    layout->addWidget(mSplitter);
    return section;
}

void SoftwareLicensesDialog::addRows()
{
    auto* client = new QTreeWidgetItem(mLicenseTree, {tr("Client")});
    auto* server = new QTreeWidgetItem(mLicenseTree, {tr("Server")});
    for (auto it = clientLicenses().cbegin(); it != clientLicenses().cend(); ++it) {
        auto* row = new QTreeWidgetItem(client, {it.key()});
        row->setData(0, Qt::UserRole, int(ClientComponent));
    }
    // Without a LocalServer instance the Server heading stays but has no rows.
    if (LocalServer::sSingleton) {
        for (const auto& [name, text] : LocalServer::sSingleton->licences()) {
            auto* row = new QTreeWidgetItem(server, {QString::fromStdString(name)});
            row->setData(0, Qt::UserRole, int(ServerComponent));
        }
    }
    client->setExpanded(true);
    server->setExpanded(true);
}

void SoftwareLicensesDialog::showLicense(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    // Headings carry no kind, and an unset value reads as 0, which is ClientComponent, so they
    // have to be turned away here by their missing parent.
    if (!current || !current->parent())
        return;
    const int kind = current->data(0, Qt::UserRole).toInt();
    if (kind == ClientComponent) {
        const auto it = clientLicenses().constFind(current->text(0));
        if (it != clientLicenses().cend())
            mLicenseText->setPlainText(it.value());
    } else if (kind == ServerComponent && LocalServer::sSingleton) {
        const auto& licences = LocalServer::sSingleton->licences();
        // The name goes back to the UTF-8 it was made from, so it matches the key; on a miss the
        // text box keeps its previous licence.
        const auto it = licences.find(current->text(0).toStdString());
        if (it != licences.end())
            mLicenseText->setPlainText(QString::fromStdString(it->second));
    }
}
