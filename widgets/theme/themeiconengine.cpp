/*
 * Serves icon requests from an inner QIcon that is rebuilt lazily. Painting, pixmap and size
 * queries first call ensureBuilt(), which reloads the recorded paths if the variant has changed or
 * a file was added, and then forward to the inner icon. addFile() records the path as given,
 * because the mapping to a variant's folder happens at rebuild.
 */
#include "widgets/theme/themeiconengine.h"

#include "widgets/theme/themeicons.h"

#include "arch/Logger.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QThread>

void ThemeIconEngine::ensureBuilt()
{
    ZX_VERIFY(QCoreApplication::instance()->thread() == QThread::currentThread());
    if (mBuilt && mBuiltVariant == AppTheme::currentVariant)
        return;
    // Starting from an empty icon drops the previous variant's images; addFile() would otherwise
    // add to them.
    mIcon = QIcon();
    for (const Entry& entry : std::as_const(mEntries)) {
        const QString path = AppTheme::iconPath(entry.path);
        // A disabled image may exist for one variant only; Qt's generated look stands in.
        if (entry.disabledMode && !QFile::exists(path))
            continue;
        mIcon.addFile(path, entry.size, entry.mode, entry.state);
    }
    mBuiltVariant = AppTheme::currentVariant;
    mBuilt = true;
}

void ThemeIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                            QIcon::State state)
{
    ensureBuilt();
    mIcon.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize ThemeIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    ensureBuilt();
    return mIcon.actualSize(size, mode, state);
}

QPixmap ThemeIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    ensureBuilt();
    // The explicit ratio of 1.0 keeps QIcon from applying the application's device pixel ratio.
    return mIcon.pixmap(size, 1.0, mode, state);
}

QPixmap ThemeIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                      qreal)
{
    ensureBuilt();
    return mIcon.pixmap(size, 1.0, mode, state);
}

void ThemeIconEngine::addFile(const QString& fileName, const QSize& size, QIcon::Mode mode,
                              QIcon::State state)
{
    mEntries.append({fileName, size, mode, state, mode == QIcon::Disabled});
    mBuilt = false;
}

// Copies only the entries; the clone builds its own icon on first use. The caller owns the result.
QIconEngine* ThemeIconEngine::clone() const
{
    auto* copy = new ThemeIconEngine;
    copy->mEntries = mEntries;
    return copy;
}

QList<QSize> ThemeIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    ensureBuilt();
    return mIcon.availableSizes(mode, state);
}

// False even with no entries, so QIcon::isNull() does not reveal a missing image.
bool ThemeIconEngine::isNull()
{
    return false;
}
