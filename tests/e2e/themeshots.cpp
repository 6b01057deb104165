#include "themeshots.h"

#include "widgets/src/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace e2e {

namespace {

// Lets the new style sheet, the deferred re-polish and the repaint reach every widget.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

} // namespace

ThemeShots::ThemeShots(QString folder) : mFolder(std::move(folder))
{
    // A run keeps only its own pictures, however the walk changed since the last.
    if (!mFolder.isEmpty()) {
        QDir(mFolder + "/light").removeRecursively();
        QDir(mFolder + "/dark").removeRecursively();
    }
}

bool ThemeShots::shoot(QWidget* window, const QString& name)
{
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    if (mFolder.isEmpty() || !app || !window)
        return true;
    const AppTheme::Variant shown = AppTheme::currentVariant;
    const QString file = QStringLiteral("%1-%2.png").arg(++mCount, 2, 10, QLatin1Char('0')).arg(name);
    bool saved = true;
    for (const AppTheme::Variant variant : {AppTheme::Light, AppTheme::Dark}) {
        const QString folder = mFolder + (variant == AppTheme::Light ? "/light" : "/dark");
        QDir().mkpath(folder);
        app->applyTheme(variant);
        settle();
        saved = window->grab().save(folder + "/" + file) && saved;
    }
    app->applyTheme(shown);
    settle();
    return saved;
}

} // namespace e2e
