// The real client's connection test as a user opens it: the Test button of a Location panel for
// a stand-in whose user may run every stage (127.0.0.2, TLS, identity pinned), the window once
// every row has passed, in the dark and the light theme:
//   connectiontestgallery <output folder>
// Run it under a display (xvfb-run -s "-screen 0 1280x800x24") from the build folder with
// VELMORANT_BIN_DIR=bin.
#include "app/application.h"
#include "inprocessclient.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationcontrols.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/diagnostics/connectiontestdialog.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui_connectiontestdialog.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

namespace {

const test_support::StandInUser& testerUser()
{
    static const test_support::StandInUser sUser{"tester", "tester-Pa55word", false, false, true,
                                                 (~uint64_t(0) >> 4) | (uint64_t(1) << 62)};
    return sUser;
}

bool allRowsPassed(ConnectionTestDialog& dialog)
{
    for (int row = 0; row < dialog.ui->results->topLevelItemCount(); ++row) {
        if (dialog.ui->results->topLevelItem(row)->text(1) != QStringLiteral("pass"))
            return false;
    }
    return true;
}

// Presses the panel's Test button; while its window runs, waits for the test to end, saves the
// window and closes it.
bool shootTest(LocationPanel* panel, const QString& path)
{
    bool saved = false;
    QTimer::singleShot(0, [&] {
        waitFor([] { return qobject_cast<ConnectionTestDialog*>(QApplication::activeModalWidget()); });
        auto* dialog = qobject_cast<ConnectionTestDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        waitFor([&] { return dialog->ui->startTestButton->isEnabled() && !dialog->ui->report->toPlainText().isEmpty(); },
                       120000);
        QTest::qWait(350);
        saved = allRowsPassed(*dialog) && dialog->grab().save(path);
        if (!allRowsPassed(*dialog))
            std::fprintf(stderr, "not every row passed:\n%s\n", qPrintable(dialog->ui->report->toPlainText()));
        dialog->reject();
    });
    panel->locationSelector()->controls()->testButton()->click();
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: connectiontestgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    e2e::InProcessClient client;
    if (!client.ready()) {
        std::fprintf(stderr, "%s\n", client.error().c_str());
        return 1;
    }
    QDir().mkpath(folder);
    QTemporaryDir remoteDir;
    test_support::StandInServer remote(e2e::remoteOptions(remoteDir.path().toStdString(), testerUser()));
    std::string error;
    if (!remote.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const Location::ID id = client.addRemote(QStringLiteral("Studio archive"), remote, testerUser());
    LocationPanel* panel = client.page().rightPanel();
    panel->locationSelector()->setCurrentLocationId(id);
    QTest::qWait(500);
    bool ok = true;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        client.app().applyTheme(variant);
        const QString name = variant == AppTheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
        ok = shootTest(panel, folder + "/client-panel-test-all-pass-" + name + ".png") && ok;
    }
    return ok ? 0 : 1;
}
