/*
 * Grabs a window once in each theme variant, saves both pictures and passes them on to have their
 * texts measured. The lowest ratios and the list of faint texts build up over all shots of one
 * object. Each picture is measured while its variant is still applied, because the measuring reads
 * the live widgets as well as the image.
 */
#include "themeshots.h"

#include "textcontrast.h"

#include "widgets/src/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace e2e {

namespace {

// Lets the new style sheet, the deferred re-polish and the repaint reach every widget.
void settle()
{
    // Handling one event can post others, such as a repaint after a re-polish, so a single pass
    // may not be enough.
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
        // Only the two variant folders go, and their contrast.txt with them; that file is opened
        // for appending and would otherwise mix runs.
        QDir(mFolder + "/light").removeRecursively();
        QDir(mFolder + "/dark").removeRecursively();
    }
}

bool ThemeShots::shoot(QWidget* window, const QString& name)
{
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    // Having nothing to shoot with counts as success, so a test can call this without a folder
    // set.
    if (mFolder.isEmpty() || !app || !window)
        return true;
    const AppTheme::Variant shown = AppTheme::currentVariant;
    // The number goes up once per shot, not per variant, so a first shot named "login" is
    // 01-login.png in both folders.
    const QString file = QStringLiteral("%1-%2.png").arg(++mCount, 2, 10, QLatin1Char('0')).arg(name);
    bool saved = true;
    for (const AppTheme::Variant variant : {AppTheme::Light, AppTheme::Dark}) {
        const QString folder = mFolder + (variant == AppTheme::Light ? "/light" : "/dark");
        QDir().mkpath(folder);
        app->applyTheme(variant);
        settle();
        const QImage picture = window->grab().toImage();
        // The save stands before the && so that a failed light picture does not keep the dark one
        // from being written.
        saved = picture.save(folder + "/" + file) && saved;
        measure(window, picture, variant == AppTheme::Light ? 0 : 1, folder + "/" + file);
    }
    app->applyTheme(shown);
    settle();
    return saved;
}

// Text needs 4.5:1 against what is behind it.
void ThemeShots::measure(QWidget* window, const QImage& picture, int variant, const QString& file)
{
    constexpr double kReadable = 4.5;
    QFile report(QFileInfo(file).path() + "/contrast.txt");
    const bool open = report.open(QIODevice::Append | QIODevice::Text);
    for (const TextContrast& text : measureTextContrast(window, picture)) {
        mLowest[variant] = std::min(mLowest[variant], text.ratio);
        if (text.ratio >= kReadable)
            continue;
        const QString line = QStringLiteral("%1: %2 \"%3\" %4:1")
                                 .arg(QFileInfo(file).fileName(), text.where, text.text.left(60))
                                 .arg(text.ratio, 0, 'f', 2);
        // The list mixes both variants and needs the prefix; the report lies in its variant's
        // folder and does without. A text is listed here even if the report could not be opened.
        mFaint << QStringLiteral("%1 %2").arg(QLatin1String(variant == 0 ? "light" : "dark"), line);
        if (open)
            report.write(line.toUtf8() + '\n');
    }
}

} // namespace e2e
