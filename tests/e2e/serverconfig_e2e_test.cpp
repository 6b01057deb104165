// The embedded server's configuration as a user reaches it: the Config button of the Local panel
// opens the window, a sandbox mapping is added through its editor and a route typed in, Save
// commits them, and the window opened again shows both.
#include "core/locations/locationmodel.h"
#include "core/serverconfig/sandboxmappingsmodel.h"
#include "core/serverconfig/transportroutesmodel.h"
#include "inprocessclient.h"
#include "support/modalscript.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationcontrols.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/validatedlineedit.h"
#include "ui/locations/locationdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/serverconfig/sandboxmappingeditdialog.h"
#include "ui/serverconfig/serverconfigdialog.h"
#include "ui/serverconfig/transportroutessection.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// True once the window has left its loading page and the routes can be used. The casts and lookups
// are tested before they are dereferenced, so another kind of dialog gives false.
bool settingsShown(QWidget* dialog)
{
    auto* pages = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* config = qobject_cast<ServerConfigDialog*>(dialog);
    return pages && config && pages->currentWidget()->objectName() == QLatin1String("settingsPage")
        && config->routesSection()->routesAvailable();
}

// Serves both the configuration window and the mapping editor, which name their button box alike.
// The box must exist, as the lookup is not checked.
QPushButton* saveButtonOf(QWidget* dialog)
{
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Save);
}

} // namespace

TEST(ServerConfigEndToEnd, LocalServersMappingAndRouteSurviveTheWindow)
{
    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    LocationPanel& left = *client.page().leftPanel();
    left.locationSelector()->setCurrentLocationId(Location::sLocalId);
    const QString mappedFolder = client.root() + QStringLiteral("/home/mapped");
    QDir().mkpath(mappedFolder);
    QToolButton* config = left.locationSelector()->controls()->configButton();
    // The embedded server knows one user: the client's own.
    Location local;
    ASSERT_TRUE(LocationModel::copyById(Location::sLocalId, local));
    // Used twice: typed into the mapping editor, and later as the key under which the saved
    // mapping is looked up.
    const std::string user = local.credentials().user();

    bool loaded = false;
    int routesBefore = -1;
    // The steps follow the dialogs as they come up: the configuration window, the mapping editor
    // opened from it, then the configuration window again once the editor has closed.
    ModalScript editing({
        [&](QWidget* dialog) {
            loaded = waitFor([&] { return settingsShown(dialog); });
            if (!loaded) {
                ADD_FAILURE() << "the settings did not load: "
                              << dialog->findChild<QLabel*>(QStringLiteral("workingLabel"))->text().toStdString();
                // Closes the window so that the click that opened it can return and the test can
                // fail on the flag.
                qobject_cast<QDialog*>(dialog)->reject();
                return;
            }
            routesBefore = qobject_cast<ServerConfigDialog*>(dialog)->routesSection()->model()->rowCount();
            auto* add = dialog->findChild<QToolButton*>(QStringLiteral("sandboxAddButton"));
            // Posted rather than clicked directly, so this step returns before the editor opens
            // and the script can move on to its next step.
            QTimer::singleShot(0, add, &QToolButton::click);
        },
        [&](QWidget* editor) {
            editor->findChild<QLineEdit*>(QStringLiteral("userNameEdit"))->setText(QString::fromStdString(user));
            editor->findChild<ValidatedLineEditWidget*>(QStringLiteral("mapNameEdit"))
                ->lineEdit()->setText(QStringLiteral("e2e"));
            editor->findChild<ValidatedLineEditWidget*>(QStringLiteral("filePathEdit"))->lineEdit()->setText(mappedFolder);
            QTimer::singleShot(0, saveButtonOf(editor), &QPushButton::click);
        },
        [&](QWidget* dialog) {
            auto* routes = qobject_cast<ServerConfigDialog*>(dialog)->routesSection();
            // The menu is never popped up here, so its actions are filled in by hand before they
            // are searched.
            routes->fillAddRouteMenu();
            for (QAction* action : routes->addRouteMenu()->actions()) {
                if (action->text() == QLatin1String("Other Address or Subnet..."))
                    action->trigger();
            }
            TransportRoutesModel* model = routes->model();
            // The triggered action is expected to append an empty route, so the last row is the
            // new one: with two routes before, the count is 3 and row 2 gets the address.
            model->item(model->rowCount() - 1, 0)->setText(QStringLiteral("127.0.0.7"));
            saveButtonOf(dialog)->click();
            auto* link = dialog->findChild<QLabel*>(QStringLiteral("workingLink"));
            // Saving ends in one of two ways: the window closes, or it stays open and shows the
            // link. The link is tested with isHidden because isVisible is also false whenever a
            // parent is not shown.
            waitFor([&] { return !dialog->isVisible() || !link->isHidden(); });
            if (!link->isHidden()) {
                ADD_FAILURE() << "the commit failed: "
                              << dialog->findChild<QLabel*>(QStringLiteral("workingLabel"))->text().toStdString();
                qobject_cast<QDialog*>(dialog)->reject();
            }
        },
    });
    config->click();
    ASSERT_TRUE(loaded);
    if (!loaded)
        return;
    // Three finished steps show that the editor really opened and that control came back to the
    // window.
    ASSERT_EQ(editing.done(), 3);

    QStringList mappingRoots;
    QStringList routes;
    // This pass only reads. It ends with a reject whether or not the settings loaded, so nothing
    // is committed; if they did not load, both lists stay empty and the checks below fail.
    ModalScript reading({[&](QWidget* dialog) {
        if (waitFor([&] { return settingsShown(dialog); })) {
            auto* config = qobject_cast<ServerConfigDialog*>(dialog);
            const auto& mappings = config->sandboxModel()->mappings();
            if (const auto found = mappings.find(user); found != mappings.end()) {
                // Each root becomes "name=path", so the comparison below checks the name and the
                // folder together, and also that the user has no other mapping.
                for (const auto& [name, path] : found->second.roots)
                    mappingRoots << QString::fromStdString(name + "=" + path.path);
            }
            TransportRoutesModel* model = config->routesSection()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                routes << model->index(row, 0).data().toString();
        }
        qobject_cast<QDialog*>(dialog)->reject();
    }});
    if (!loaded)
        return;
    // The panel reloads after the mapping change, so the window is opened again the way the
    // Location windows open it.
    LocationDialog::runSideTrip(LocationDialog::SideTrip::Config, local, &client.window());
    ASSERT_EQ(reading.done(), 1);
    EXPECT_EQ(mappingRoots, QStringList({QStringLiteral("e2e=") + mappedFolder}));
    // Compared with the count taken before the edit, so the test does not depend on how many
    // routes the server starts with.
    EXPECT_EQ(routes.size(), routesBefore + 1);
    EXPECT_TRUE(routes.contains(QStringLiteral("127.0.0.7"))) << routes.join(',').toStdString();
}
