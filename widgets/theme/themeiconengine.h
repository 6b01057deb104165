#pragma once

#include "widgets/theme/themecolors.h"

#include <QIconEngine>
#include <QList>

// Keeps the image paths it was given and reloads them from the folder of the current theme
// variant the first time it is used after a switch.
class ThemeIconEngine : public QIconEngine {
public:
    ThemeIconEngine() = default;
    ~ThemeIconEngine() override = default;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode,
                 QIcon::State state) override;
    QIconEngine* clone() const override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;

private:
    struct Entry {
        QString path;
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
        bool disabledMode;
    };

    void ensureBuilt();

    QList<Entry> mEntries;
    QIcon mIcon;
    AppTheme::Variant mBuiltVariant = AppTheme::Dark;
    bool mBuilt = false;
};
