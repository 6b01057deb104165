/*
 * Maps icon paths to the light variant's folders and wraps a path in an icon whose engine repeats
 * that mapping after a switch.
 */
#include "widgets/theme/themeicons.h"

#include "widgets/theme/themecolors.h"
#include "widgets/theme/themeiconengine.h"

namespace AppTheme {

namespace {

struct PrefixRewrite {
    const char* from;
    const char* to;
};

constexpr PrefixRewrite kLightIconFolders[] = {
    {":/zx/svg/", ":/zx-light/svg/"},
    {":zx/svg/", ":zx-light/svg/"},
    {":/application/", ":/application-light/"},
};

} // namespace

QString iconPath(const QString& path)
{
    if (currentVariant != Light)
        return path;
    // ":/zx/svg/a.svg" becomes ":/zx-light/svg/a.svg"; a path already in a light folder matches no
    // prefix and stays unchanged.
    for (const PrefixRewrite& rewrite : kLightIconFolders) {
        const QLatin1String from(rewrite.from);
        if (path.startsWith(from))
            return QLatin1String(rewrite.to) + path.mid(from.size());
    }
    return path;
}

QIcon icon(const QString& path)
{
    // QIcon takes ownership of the engine, which is given the unmapped path so that it can map it
    // again for either variant.
    QIcon result(new ThemeIconEngine);
    if (!path.isEmpty())
        result.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    return result;
}

} // namespace AppTheme
