#include "mainwindow/mainwindow.h"

#include "mainwindow/navbarwidget.h"
#include "mainwindowtestapp.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

TEST(MainWindow, FirstStartIsFittedIntoTheScreen)
{
    clearTestSettings();
    MainWindow window;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect geometry = window.geometry();
    EXPECT_EQ(geometry.width(), std::min(800, available.width() - 16));
    EXPECT_EQ(geometry.height(), std::min(600, available.height() - 16));
    EXPECT_TRUE(available.adjusted(8, 8, -8, -8).contains(geometry)) << geometry.x() << "," << geometry.y();
}
