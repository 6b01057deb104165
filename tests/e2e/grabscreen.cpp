// grabscreen: saves the whole screen of $DISPLAY as a PNG, for looking at a running client
// under Xvfb:  grabscreen out.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: grabscreen out.png\n");
        return 64;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not grab the screen\n");
        return 1;
    }
    return 0;
}
