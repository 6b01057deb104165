// Shows the connection test window while it runs, after a passing run and after a failing one,
// in the dark and the light theme, and saves each as PNG. The tests run for real against this
// machine's embedded server and a stand-in instance. Run it under a display server, e.g.
//   xvfb-run -a -s "-screen 0 1280x900x24" build/tests/diagnosticsgallery <output folder>
#include "diagnosticsfixture.h"

#include "apisocket/ApiSecurityContext.h"
#include "core/common/statushub.h"
#include "ui/diagnostics/connectiontestdialog.h"
#include "ui_connectiontestdialog.h"
#include "widgets/src/application.h"

#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

bool save(QWidget& window, const QString& path)
{
    return window.grab().save(path);
}

bool rowFilled(ConnectionTestDialog& dialog, connection_test::Stage stage)
{
    return !dialog.ui->results->topLevelItem(static_cast<int>(stage))->text(1).isEmpty();
}

bool finished(ConnectionTestDialog& dialog)
{
    return dialog.ui->startTestButton->isEnabled() && !dialog.ui->report->toPlainText().isEmpty();
}

uint16_t closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    ApiSecurityContext::initialize();
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);
    if (!diagnostics_test::LocalMachine::instance().ready()) {
        std::fprintf(stderr, "%s\n", diagnostics_test::LocalMachine::instance().error().c_str());
        return 1;
    }
    // The ping waits a little, so that a running test can be seen.
    diagnostics_test::RemoteServer remote({"--test-delay", "send.schedulePingAsync=2500"});
    if (!remote.started()) {
        std::fprintf(stderr, "%s\n", remote.error().c_str());
        return 1;
    }
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Velmorant"));
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(new QLabel(QStringLiteral("Main window"), &parent), 0, Qt::AlignCenter);
    parent.setGeometry(40, 20, 1200, 860);
    parent.show();

    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        app.applyTheme(variant);
        const QString suffix = variant == AppTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto shot = [&](QWidget& window, const char* name) {
            const QString path = QStringLiteral("%1/connection-test-%2-%3.png").arg(outputFolder, QLatin1String(name), suffix);
            if (!save(window, path)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
                ++failures;
            }
        };
        {
            ConnectionTestDialog dialog(&parent);
            dialog.setLocation(remote.location(QStringLiteral("Studio archive"), diagnostics_test::noUploadUser()));
            dialog.show();
            waitFor([&] { return rowFilled(dialog, connection_test::Stage::Discovery); });
            waitFor([] { return false; }, 300);
            shot(dialog, "running");
            waitFor([&] { return finished(dialog); });
            waitFor([] { return false; }, 300);
            shot(dialog, "passed");
        }
        {
            ConnectionTestDialog dialog(&parent);
            Location location;
            location.mName = QStringLiteral("Render farm");
            location.mAddress = QStringLiteral("127.0.0.1");
            location.mApiControlPort = closedPort();
            dialog.setLocation(location);
            dialog.show();
            waitFor([&] { return finished(dialog); });
            waitFor([] { return false; }, 300);
            shot(dialog, "failure");
        }
    }
    return failures == 0 ? 0 : 1;
}
