#pragma once

#include "widgets/src/apptheme.h"

#include <QApplication>
#include <QList>
#include <QMap>
#include <QPixmap>

#include <array>

class QMainWindow;

struct ThrobberFrameSet {
    QList<QPixmap> frames;
    QPixmap idle;
    int interval = 100;
};

// Qt's diagnostic messages go to the crash log's ring of recent lines and to the debugger.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

namespace zx {

class AppStyle;

// The QApplication of the widget library: theme, style, resources, fonts and throbber frames.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv, const QString& resourceFolder);
    ~Application() override;

    void applyTheme(AppTheme::Variant variant);
    void applyWindowTheme(QWidget* window);
    void applyPendingTheme();

    bool eventFilter(QObject* object, QEvent* event) override;

    // The frames of throbber set id (0 small, 1 big, 2 big on dark), loaded when first asked
    // for; nullptr for an unknown id.
    const ThrobberFrameSet* throbberFrameSet(int id);

    AppStyle* appStyle() const { return mStyle; }

    static QMainWindow* mainWindow();
    static QIcon multiSizeIcon(const QString& prefix, const std::array<int, 6>& sizes);
    // Whether the face a bundled font file ("Family-Style.ttf") holds is installed already.
    static bool isInstalledFace(const QString& fileName);

signals:
    void themeChanged(AppTheme::Variant variant);

private:
    void registerResourceFile();
    void loadFonts();
    static ThrobberFrameSet loadThrobberFrames(const QString& prefix, unsigned frameCount);
    static bool needsTheming(const QWidget* window);
    static bool followsItsOwner(const QWidget* window);

    QString mResourceFolder;
    QMap<int, ThrobberFrameSet> mThrobberFrameSets;
    AppStyle* mStyle = nullptr;
    bool mPendingTheme = false;
};

} // namespace zx
