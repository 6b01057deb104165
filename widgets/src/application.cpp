#include "widgets/src/application.h"

#include "arch/CrashLogRecords.h"
#include "arch/Logger.h"
#include "widgets/src/appstyle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMainWindow>
#include <QResource>
#include <QTimer>
#include <QToolTip>

#include <cstdio>

namespace {

const char kWindowOwnSheet[] = "zxWindowOwnSheet";
const char kStyleApplied[] = "zxStyleApplied";
const char kStyleTemplate[] = "zxStyleTemplate";
const char kThemeSheetVariant[] = "zxThemeSheetVariant";

const char* messageFormat(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Qt Debug: %s (%s:%u, %s)\n";
    case QtWarningMsg:
        return "Qt Warning: %s (%s:%u, %s)\n";
    case QtCriticalMsg:
        return "Qt Critical: %s (%s:%u, %s)\n";
    case QtFatalMsg:
        return "Qt Fatal: %s (%s:%u, %s)\n";
    default:
        return "Qt Info: %s (%s:%u, %s)\n";
    }
}

// Stands in for the debugger output of the platform: only a tracer would read it.
void outputDebugText(const char* text)
{
    if (isDebuggerAttached())
        std::fputs(text, stderr);
}

int countDescendants(const QWidget* widget)
{
    return int(widget->findChildren<QWidget*>().size());
}

} // namespace

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    char buffer[8192];
    const QByteArray text = message.toLatin1();
    std::snprintf(buffer, sizeof buffer, messageFormat(type), text.constData(),
                  context.file ? context.file : "-", unsigned(context.line),
                  context.function ? context.function : "-");
    appendTtyLine(buffer);
    outputDebugText(buffer);
}

namespace zx {

Application::Application(int& argc, char** argv, const QString& resourceFolder)
    : QApplication(argc, argv)
    , mResourceFolder(resourceFolder)
{
    qInstallMessageHandler(qtMessageHandler);
    mStyle = new AppStyle;
    mStyle->setExpandedBaseSheet(AppTheme::prepareStyleSheet(AppTheme::baseStyleSheet));
    setStyle(mStyle);
    setPalette(mStyle->standardPalette());
    setStyleSheet(mStyle->expandedBaseSheet());
    QToolTip::setPalette(mStyle->standardPalette());
    installEventFilter(this);
    registerResourceFile();
    loadFonts();
}

Application::~Application()
{
    qInstallMessageHandler(nullptr);
}

void Application::registerResourceFile()
{
    if (mResourceFolder.isEmpty())
        return;
    QString path = mResourceFolder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path += QStringLiteral("zexonite.rc");
    if (!QResource::registerResource(path))
        LOG_WARNING("Failed to load Zexonite QT resources from path \"%s\"\n",
                    path.toLocal8Bit().constData());
}

void Application::loadFonts()
{
    for (const QString& folder : {QStringLiteral(":/zx/fonts"), QStringLiteral(":/fonts")}) {
        const QDir dir(folder);
        for (const QString& entry : dir.entryList()) {
            // A face the system has installed already (the same Roboto the resources were made
            // from) is not read again: reading eight faces was a tenth of the start.
            if (isInstalledFace(entry))
                continue;
            const QString path = dir.filePath(entry);
            if (QFontDatabase::addApplicationFont(path) == -1)
                LOG_WARNING("Failed to load font %s\n", path.toLocal8Bit().constData());
        }
    }
}

bool Application::isInstalledFace(const QString& fileName)
{
    // "Roboto-BoldItalic.ttf" is the face "Bold Italic" of the family "Roboto".
    const QString baseName = QFileInfo(fileName).completeBaseName();
    const qsizetype dash = baseName.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return false;
    QString style = baseName.mid(dash + 1);
    const QString italic = QStringLiteral("Italic");
    if (style.endsWith(italic) && style.size() > italic.size())
        style.insert(style.size() - italic.size(), QLatin1Char(' '));
    return QFontDatabase::styles(baseName.left(dash)).contains(style);
}

const ThrobberFrameSet* Application::throbberFrameSet(int id)
{
    const auto found = mThrobberFrameSets.constFind(id);
    if (found != mThrobberFrameSets.constEnd())
        return &found.value();
    ThrobberFrameSet set;
    switch (id) {
    case 0:
        set = loadThrobberFrames(QStringLiteral(":/zx/throbbers/small_throbber_"), 8);
        break;
    case 1:
        set = loadThrobberFrames(QStringLiteral(":/zx/throbbers/big_throbber_"), 12);
        break;
    case 2:
        set = loadThrobberFrames(QStringLiteral(":/zx/throbbers/big_throbber_dark_"), 12);
        break;
    default:
        return nullptr;
    }
    return &mThrobberFrameSets.insert(id, set).value();
}

ThrobberFrameSet Application::loadThrobberFrames(const QString& prefix, unsigned frameCount)
{
    ThrobberFrameSet set;
    set.frames.resize(frameCount);
    for (unsigned n = 0; n < frameCount; ++n)
        set.frames[n].load(prefix + QString::number(n) + QStringLiteral(".png"));
    set.idle.load(prefix + QStringLiteral("idle.png"));
    set.interval = 100;
    return set;
}

// A popup that belongs to a widget and has no sheet of its own, such as a combo box's list, is
// styled through its owner's sheets. A sheet put on it would rank the base rules above its
// owner's and, at its first showing, change its size after Qt had laid it out.
bool Application::followsItsOwner(const QWidget* window)
{
    return window->windowType() == Qt::Popup && window->parentWidget() && window->styleSheet().isEmpty();
}

bool Application::needsTheming(const QWidget* window)
{
    if (followsItsOwner(window))
        return false;
    const QVariant variant = window->property(kThemeSheetVariant);
    return !variant.isValid() || variant.toInt() != AppTheme::currentVariant;
}

bool Application::eventFilter(QObject* object, QEvent* event)
{
    // The receiver before the event: events posted by other threads seldom go to widgets, and
    // Qt's hand-over of them is invisible to a thread sanitizer.
    if (object->isWidgetType() && event->type() == QEvent::Show) {
        auto* widget = static_cast<QWidget*>(object);
        if (widget->isWindow() && needsTheming(widget))
            applyWindowTheme(widget);
    }
    return QApplication::eventFilter(object, event);
}

void Application::applyWindowTheme(QWidget* window)
{
    window->setUpdatesEnabled(false);
    QString ownPart;
    const QVariant styleTemplate = window->property(kStyleTemplate);
    const QVariant recordedOwnSheet = window->property(kWindowOwnSheet);
    if (styleTemplate.isValid()) {
        ownPart = AppTheme::prepareStyleSheet(styleTemplate.toString());
    } else if (recordedOwnSheet.isValid()
               && window->styleSheet() == window->property(kStyleApplied).toString()) {
        ownPart = recordedOwnSheet.toString();
    } else {
        // First visit, or code has set a sheet of its own since the theme last did.
        ownPart = window->styleSheet();
        window->setProperty(kWindowOwnSheet, ownPart);
    }
    ownPart = ownPart.trimmed();
    if (!ownPart.isEmpty() && !ownPart.contains(QLatin1Char('{')))
        ownPart = QStringLiteral("* { ") + ownPart + QStringLiteral(" }");
    QString sheet = mStyle->expandedBaseSheet();
    if (!ownPart.isEmpty())
        sheet += QLatin1Char('\n') + ownPart;
    // With nothing of its own, a window of the application's variant needs no copy of the base:
    // the application's sheet is that already, and a copy would polish every widget again.
    if (ownPart.isEmpty() && sheet == styleSheet())
        sheet.clear();
    if (window->styleSheet() != sheet)
        window->setStyleSheet(sheet);
    window->setProperty(kStyleApplied, sheet);
    AppTheme::refreshChildStyleSheets(window);
    window->setProperty(kThemeSheetVariant, int(AppTheme::currentVariant));
    window->setUpdatesEnabled(true);
}

void Application::applyTheme(AppTheme::Variant variant)
{
    if (variant == AppTheme::currentVariant)
        return;
    QToolTip::hideText();
    AppTheme::currentVariant = variant;
    AppTheme::paletteBuilt = false;
    AppTheme::buildPalette();
    mStyle->setExpandedBaseSheet(AppTheme::prepareStyleSheet(AppTheme::baseStyleSheet));
    setPalette(mStyle->standardPalette());
    QToolTip::setPalette(mStyle->standardPalette());

    QElapsedTimer timer;
    timer.start();
    int windowCount = 0;
    int widgetCount = 0;
    for (QWidget* window : topLevelWidgets()) {
        if (!window->isVisible() || followsItsOwner(window))
            continue;
        applyWindowTheme(window);
        ++windowCount;
        widgetCount += countDescendants(window);
    }
    if (!mPendingTheme) {
        mPendingTheme = true;
        QTimer::singleShot(0, this, &Application::applyPendingTheme);
    }
    emit themeChanged(variant);
    LOG_INFO("Theme switch to %s took %lld ms for %d visible widgets in %d windows",
             variant == AppTheme::Light ? "Light" : "Dark", qint64(timer.elapsed()), widgetCount,
             windowCount);
}

void Application::applyPendingTheme()
{
    for (QWidget* window : topLevelWidgets()) {
        if (needsTheming(window)) {
            applyWindowTheme(window);
            QTimer::singleShot(0, this, &Application::applyPendingTheme);
            return;
        }
    }
    mPendingTheme = false;
}

QMainWindow* Application::mainWindow()
{
    for (QWidget* widget : topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    }
    return nullptr;
}

QIcon Application::multiSizeIcon(const QString& prefix, const std::array<int, 6>& sizes)
{
    QIcon icon;
    for (int size : sizes) {
        const QString path = prefix + QString::number(size) + QStringLiteral(".png");
        QPixmap pixmap;
        if (pixmap.load(path))
            icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
        else
            LOG_WARNING("Failed to load icon resource %s", path.toLocal8Bit().constData());
    }
    return icon;
}

} // namespace zx
