/*
 * Exercises theme switching, bundled resources, message capture and the style on a real
 * zx::Application, which has to exist before the tests run. The fixture's tests call applyTheme()
 * and read the outcome back from windows: the variant kept as a property, the composed style sheet
 * and the StyleChange events received. The icon tests set AppTheme::currentVariant directly
 * instead. That variant is shared by the whole process, so the tests that change it put it back to
 * dark at their end, and the fixture's tests start from there. Resource files on disk are found
 * through the VELMORANT_BIN_DIR environment variable.
 */
#include "widgets/src/application.h"

#include "arch/CrashLogRecords.h"
#include "widgets/src/appstyle.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QResource>
#include <QSignalSpy>

namespace {

// The cast gives null unless the application object is a zx::Application, so these tests cannot
// run under a plain QApplication.
zx::Application* app()
{
    return qobject_cast<zx::Application*>(QCoreApplication::instance());
}

// Counts the style changes a widget receives, so that a test sees how often it was re-themed.
class StyleChangeCounter : public QObject {
public:
    // Counting starts here: style changes from before the filter was installed are not included,
    // so the place where a test creates the counter matters.
    explicit StyleChangeCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // False passes the event on, so the widget restyles itself just as it would without a
        // counter.
        return false;
    }
};

class ApplicationTest : public testing::Test {
protected:
    // The test's local windows are already destroyed at this point. Running the events lets
    // theming work still queued finish before the next test starts from the dark variant.
    void TearDown() override
    {
        app()->applyTheme(AppTheme::Dark);
        QCoreApplication::processEvents();
    }

    // Asked anew at each call, so an expectation compares with the base sheet as it is at that
    // moment, not with the one from before a switch.
    static QString baseSheet() { return app()->appStyle()->expandedBaseSheet(); }
};

// Gives -1 for a window that has not been themed yet, which keeps it apart from both variants.
int themedVariant(const QWidget& window)
{
    const QVariant v = window.property("zxThemeSheetVariant");
    return v.isValid() ? v.toInt() : -1;
}

// The colour of the themed close icon's centre, where its two strokes cross.
QColor iconCentre(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    return image.pixelColor(24, 24);
}

TEST_F(ApplicationTest, SwitchThemesVisibleWindowsAtOnceAndHiddenOnesLater)
{
    QWidget visible;
    visible.show();
    QDialog hidden;
    // Set with setStyleSheet(), so the $UI_3 in it is plain text and not a template to expand.
    hidden.setStyleSheet("QDialog { border: 1px solid $UI_3; }");
    EXPECT_EQ(themedVariant(visible), AppTheme::Dark);
    // The dialog has not been shown, and it is showing that themes a window for the first time.
    EXPECT_EQ(themedVariant(hidden), -1);

    const QIcon close = AppTheme::icon(":/zx/svg/close");
    EXPECT_EQ(iconCentre(close).name(), "#c3c9d6");

    QSignalSpy changed(app(), &zx::Application::themeChanged);
    app()->applyTheme(AppTheme::Light);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<AppTheme::Variant>(), AppTheme::Light);
    EXPECT_EQ(themedVariant(visible), AppTheme::Light);
    EXPECT_TRUE(visible.styleSheet().contains("#2fa5ff"));
    // applyTheme() has returned, yet the hidden dialog is untouched: its turn comes from the event
    // loop.
    EXPECT_EQ(themedVariant(hidden), -1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), "#f5f8fa");
    // The same icon object draws the light image from now on.
    EXPECT_EQ(iconCentre(close).name(), "#3e4f5c");

    QCoreApplication::processEvents();
    EXPECT_EQ(themedVariant(hidden), AppTheme::Light);
    // The base goes first and the window's own sheet after it, so that its rules win over equally
    // specific ones. $UI_3 is still there unexpanded, unlike in a sheet given to
    // AppTheme::applyStyleSheet().
    EXPECT_EQ(hidden.styleSheet(), baseSheet() + "\nQDialog { border: 1px solid $UI_3; }");

    changed.clear();
    // Applying the variant that is already current must not announce a change.
    app()->applyTheme(AppTheme::Light);
    EXPECT_EQ(changed.size(), 0);
}

// Both dialogs are shown and hidden first, so they already carry the dark theme when the counter
// starts. The switch leaves two hidden windows waiting, and the second is shown ahead of its turn.
TEST_F(ApplicationTest, HiddenWindowShownBeforeItsTurnIsThemedOnce)
{
    QDialog first;
    QDialog second;
    first.show();
    second.show();
    first.hide();
    second.hide();
    StyleChangeCounter counter(&second);

    app()->applyTheme(AppTheme::Light);
    // Showing the window themes it at once. Its queued turn still comes up in the loop below and
    // must then find nothing left to do, so the count stays at 1.
    second.show();
    EXPECT_EQ(themedVariant(second), AppTheme::Light);
    EXPECT_EQ(counter.count, 1);
    // Several passes, because hidden windows may be themed over more than one turn of the event
    // loop.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(themedVariant(first), AppTheme::Light);
    EXPECT_EQ(counter.count, 1);
}

// A window with no sheet of its own shown at the application's variant is not polished a second
// time with a copy of the base; at another variant it takes that variant's base.
TEST_F(ApplicationTest, WindowWithoutASheetOfItsOwnKeepsTheApplicationsSheet)
{
    QWidget window;
    StyleChangeCounter counter(&window);
    window.show();
    EXPECT_EQ(themedVariant(window), AppTheme::Dark);
    EXPECT_EQ(window.styleSheet(), QString());
    // The variant was recorded without setting a sheet; setting even an equal one would have sent
    // a StyleChange.
    EXPECT_EQ(counter.count, 0);

    app()->applyTheme(AppTheme::Light);
    EXPECT_EQ(window.styleSheet(), baseSheet());
    app()->applyTheme(AppTheme::Dark);
    // Back at the application's own variant the copied base is removed again, not replaced by a
    // dark copy.
    EXPECT_EQ(window.styleSheet(), QString());
    EXPECT_EQ(themedVariant(window), AppTheme::Dark);
}

TEST_F(ApplicationTest, WindowSheetComposition)
{
    QWidget bare;
    // Bare declarations without a selector cannot follow the base's rules as they are, so they
    // come out trimmed and wrapped: "  color: red;  " becomes "* { color: red; }".
    bare.setStyleSheet("  color: red;  ");
    bare.show();
    EXPECT_EQ(bare.styleSheet(), baseSheet() + "\n* { color: red; }");

    QWidget replaced;
    replaced.setStyleSheet("QWidget { color: red; }");
    replaced.show();
    QWidget unchanged;
    unchanged.setStyleSheet("QWidget { color: blue; }");
    unchanged.show();
    QWidget templated;
    // A sheet given this way is remembered as a template. $INTERACTION reads #24bea2 in dark and
    // is expanded anew to #2fa5ff after the switch.
    AppTheme::applyStyleSheet(&templated, "QWidget { color: $INTERACTION; }");
    templated.show();
    EXPECT_TRUE(templated.styleSheet().endsWith("\nQWidget { color: #24bea2; }"));

    // This overwrites the whole composed sheet, base included. The next switch has to take the new
    // text as the window's own sheet, while for the unchanged window it must swap the base and not
    // stack a second one on top.
    replaced.setStyleSheet("QWidget { color: green; }");
    app()->applyTheme(AppTheme::Light);
    EXPECT_EQ(replaced.styleSheet(), baseSheet() + "\nQWidget { color: green; }");
    EXPECT_EQ(unchanged.styleSheet(), baseSheet() + "\nQWidget { color: blue; }");
    EXPECT_EQ(templated.styleSheet(), baseSheet() + "\nQWidget { color: #2fa5ff; }");
}

// The property is true in the light variant and false in the dark one, and it changes even on a
// button that was never shown.
TEST_F(ApplicationTest, PrimaryStyleFollowsTheVariant)
{
    auto* button = new QPushButton;
    AppTheme::setPrimaryStyle(button);
    EXPECT_FALSE(button->property("primaryStyle").toBool());
    app()->applyTheme(AppTheme::Light);
    EXPECT_TRUE(button->property("primaryStyle").toBool());
    app()->applyTheme(AppTheme::Dark);
    EXPECT_FALSE(button->property("primaryStyle").toBool());
    delete button;
    // The button is gone by now, so this switch checks that a deleted button is no longer reached.
    app()->applyTheme(AppTheme::Light);
}

TEST(ApplicationResources, ResourceFileFontsAndThrobbers)
{
    EXPECT_TRUE(QFontDatabase::families().contains("Roboto"));
    // Pairs of throbber id and number of frames; the ids run from 0 to 2, and 3 below must give
    // null.
    const std::pair<int, int> expected[] = {{0, 8}, {1, 12}, {2, 12}};
    for (const auto& [id, frames] : expected) {
        const ThrobberFrameSet* set = app()->throbberFrameSet(id);
        ASSERT_NE(set, nullptr) << id;
        EXPECT_EQ(set->frames.size(), frames);
        EXPECT_EQ(set->interval, 100);
        EXPECT_FALSE(set->idle.isNull());
        for (const QPixmap& frame : set->frames)
            EXPECT_FALSE(frame.isNull()) << id;
        // Loaded once: asked again, the same set.
        EXPECT_EQ(app()->throbberFrameSet(id), set);
    }
    EXPECT_EQ(app()->throbberFrameSet(3), nullptr);
}

// Every bundled face can be used, read from the resources or found installed; a file whose face
// the system lacks, or whose name says no face, is never taken as installed.
TEST(ApplicationResources, EveryBundledFaceIsAvailable)
{
    const QStringList faces = QDir(":/zx/fonts").entryList();
    // A font added to or removed from the resources needs this count changed too.
    ASSERT_EQ(faces.size(), 8);
    for (const QString& face : faces)
        EXPECT_TRUE(zx::Application::isInstalledFace(face)) << face.toStdString();
    // The italic medium face has to be registered as a style of the Roboto family, not as a family
    // of its own.
    EXPECT_TRUE(QFontDatabase::styles("Roboto").contains("Medium Italic"));
    // In turn: an unknown family, a known family with an unknown style, a name without a style
    // part and a name without a family.
    for (const char* absent : {"Nosuchfamily-Bold.ttf", "Roboto-Hairline.ttf", "Roboto.ttf", "-Bold.ttf"})
        EXPECT_FALSE(zx::Application::isInstalledFace(QString::fromLatin1(absent))) << absent;
}

// Every image that the program's windows ask for, with the forms their buttons use.
TEST(ApplicationResources, EveryNamedImageExistsInBothFolders)
{
    // Each of these 36 names stands for four images in both folders, 288 files in all; the names
    // in the second list have one form per folder.
    const char* const themed[] = {
        "close", "erase-text", "calendar", "combobox-expand", "happy", "item-expand", "item-contract",
        "next", "previous", "forward", "back", "info-check", "info-error", "copy", "eye", "eye-off",
        "harddrive", "refresh", "add-item", "import", "discover", "ellipsis", "ellipsis-vertical",
        "settings", "paste-link", "edit-pencil", "details", "link", "folder", "generic-folder",
        "generic-file", "generic-symlink", "share-folder", "watch-folder", "theme-dark", "theme-light",
    };
    const char* const single[] = {
        "calendar-disabled", "checkbox-checkmark", "item-expand-selected", "item-contract-selected",
        "radiobutton-checked", "radiobutton-checked-hover", "radiobutton-unchecked",
        "radiobutton-unchecked-hover", "switch-off", "switch-off-disabled", "switch-off-hover",
        "switch-on", "switch-on-disabled", "switch-on-hover", "up", "up-hover", "up-pressed", "down",
        "down-hover", "down-pressed", "copy-disabled",
    };
    for (const char* folder : {":/zx/svg/", ":/zx-light/svg/"}) {
        for (const char* name : themed) {
            for (const char* form : {"", "-hover", "-pressed", "-disabled"}) {
                const QString path = QString(folder) + name + form;
                // QImage is null both for a missing file and for one that cannot be decoded, so
                // this covers either.
                EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
            }
        }
        for (const char* name : single)
            EXPECT_FALSE(QImage(QString(folder) + name).isNull()) << folder << name;
    }
    for (const char* path : {":zx/png/sort-ascending.png", ":zx/png/sort-descending.png",
                             ":zx-light/png/sort-ascending.png", ":zx-light/png/sort-descending.png",
                             ":/zx/throbbers/small_throbber_idle.png"})
        EXPECT_FALSE(QImage(path).isNull()) << path;
}

TEST(ApplicationResources, ApplicationImagesExist)
{
    // cleanPath() resolves the "..", so "/x/bin" leads to "/x/Resources". It also drops a trailing
    // slash, which is why one is added after it.
    const QString resources =
        QDir::cleanPath(QString::fromLocal8Bit(qgetenv("VELMORANT_BIN_DIR")) + "/../Resources") + "/";
    // An assertion, because without the resource file each image check below would fail as well.
    ASSERT_TRUE(QResource::registerResource(resources + "velmorant.rc"));
    const char* const themed[] = {
        "integrity-pass", "integrity-fail", "pending", "location", "links", "folder-watch",
        "send-receive", "transfer", "software", "help", "diagnostic", "connection-nat", "owner-key",
    };
    const char* const single[] = {
        "velmorant-gradient", "velmorant-wordmark.svg", "logo-tray.svg", "logo-about.svg", "logo.svg",
        "lettermark.svg", "lettermark-hover.svg", "lettermark-banner.svg",
    };
    for (const char* folder : {":/application/", ":/application-light/"}) {
        for (const char* name : themed)
            for (const char* form : {"", "-hover", "-pressed", "-disabled"})
                EXPECT_FALSE(QImage(QString(folder) + name + form).isNull()) << folder << name << form;
        for (const char* name : single)
            EXPECT_FALSE(QImage(QString(folder) + name).isNull()) << folder << name;
    }
    const QIcon windowIcon = zx::Application::multiSizeIcon(":/application icon/application_icon_",
                                                            {16, 32, 64, 128, 256, 512});
    EXPECT_EQ(windowIcon.availableSizes().size(), 6);
    // Takes the same file name as the registration, which is how QResource finds what to remove.
    QResource::unregisterResource(resources + "velmorant.rc");
}

TEST(ApplicationMessages, QtMessagesReachTheCrashRing)
{
    qWarning("theme test %d", 42);
    // The open bracket shows that more text follows the message on its line.
    EXPECT_TRUE(QString::fromStdString(ttyLinesText()).contains("Qt Warning: theme test 42 ("));

    const QString longText(10000, 'x');
    qWarning("%s", qPrintable(longText));
    const std::string ring = ttyLinesText();
    // The prefix "Qt Warning: " has 12 characters and counts towards the limit of 8191, so 8179 of
    // the 10000 letters survive. The next check makes sure that a run of 8180 is not found.
    const std::string cut = "Qt Warning: " + std::string(8191 - 12, 'x');
    EXPECT_NE(ring.find(cut), std::string::npos);
    EXPECT_EQ(ring.find(std::string(8191 - 11, 'x')), std::string::npos);
}

TEST(ApplicationWindows, MainWindowIsTheFirstMainWindow)
{
    QWidget other;
    // A plain top-level QWidget does not count as the main window.
    EXPECT_EQ(zx::Application::mainWindow(), nullptr);
    QMainWindow main;
    // The window is found although it was not shown.
    EXPECT_EQ(zx::Application::mainWindow(), &main);
}

TEST(AppStyle, HintsAndClearButton)
{
    QStyle* style = QApplication::style();
    // This hint is a mask of mouse buttons returned as an int: the left button makes a slider jump
    // to the clicked place.
    EXPECT_EQ(style->styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1500);
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 2000);
    const QIcon clear = style->standardIcon(QStyle::SP_LineEditClearButton);
    EXPECT_FALSE(clear.pixmap(16, 16).isNull());
}

TEST(ThemeIcons, PathsOfTheLightFolders)
{
    // The light folder is taken for SVG paths and application images in the resources. PNG paths,
    // a prefix in another case and paths on disk come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {":/zx/svg/info-check", ":/zx-light/svg/info-check"},
        {":zx/svg/erase-text", ":zx-light/svg/erase-text"},
        {":/application/pending", ":/application-light/pending"},
        {":zx/png/sort-ascending.png", ":zx/png/sort-ascending.png"},
        {":/ZX/svg/close", ":/ZX/svg/close"},
        {"/tmp/zx/svg/close", "/tmp/zx/svg/close"},
    };
    for (const auto& [path, light] : cases) {
        // iconPath() follows this variable alone, so no applyTheme() and no restyling of windows
        // is needed.
        AppTheme::currentVariant = AppTheme::Light;
        EXPECT_EQ(AppTheme::iconPath(path), light);
        AppTheme::currentVariant = AppTheme::Dark;
        EXPECT_EQ(AppTheme::iconPath(path), path);
    }
    // An empty path must still give an icon that is not null.
    EXPECT_FALSE(AppTheme::icon(QString()).isNull());
    // Drawn at the requested size whatever the screen's density.
    EXPECT_EQ(AppTheme::icon(":/zx/svg/close").pixmap(QSize(20, 20)).devicePixelRatio(), 1.0);
}

// The application's images mapped below ":/zx/svg/" give a disabled image with no light copy.
TEST(ThemeIcons, DisabledImageOfOneVariantOnly)
{
    const QString file = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("VELMORANT_BIN_DIR"))
                                         + "/../Resources/velmorant.rc");
    // The second argument is the root to mount at, so ":/application/x" of this file appears as
    // ":/zx/svg/application/x". Its light counterpart below ":/zx-light/svg/" does not exist,
    // which is the case wanted here.
    ASSERT_TRUE(QResource::registerResource(file, "/zx/svg"));
    const QString darkOnly = ":/zx/svg/application/integrity-fail";
    ASSERT_TRUE(QFile::exists(darkOnly));

    QIcon icon = AppTheme::icon(":/zx/svg/close");
    // Adds a picture for the disabled mode alone; the normal mode keeps the themed close icon.
    icon.addFile(darkOnly, QSize(), QIcon::Disabled, QIcon::Off);
    // Draws anew at each call, so the same icon object is seen under the variant current at that
    // moment.
    const auto disabledCentre = [&] {
        // Left of the centre: inside the red disc, outside the strokes of the close cross.
        return icon.pixmap(QSize(48, 48), QIcon::Disabled).toImage().pixelColor(12, 24);
    };
    AppTheme::currentVariant = AppTheme::Dark;
    EXPECT_EQ(disabledCentre().name(), "#e65245");
    AppTheme::currentVariant = AppTheme::Light;
    EXPECT_FALSE(QFile::exists(AppTheme::iconPath(darkOnly)));
    // What is drawn instead is left open; it just must not be the dark variant's red image.
    EXPECT_NE(disabledCentre().name(), "#e65245");
    AppTheme::currentVariant = AppTheme::Dark;
    QResource::unregisterResource(file, "/zx/svg");
}

TEST(ThemeIcons, EdgeBarIsThreePixelsWide)
{
    QImage image(20, 6, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    AppTheme::drawEdgeBar(&painter, QRect(10, 0, 10, 6), false, "accent_4");
    // With the flag false nothing is drawn, so the bar's first column is still white.
    EXPECT_EQ(image.pixelColor(10, 3), QColor(Qt::white));
    AppTheme::drawEdgeBar(&painter, QRect(10, 0, 10, 6), true, "accent_4");
    // A new painter starts with a solid pen, so this shows that drawing the bar did not leave
    // another pen style behind.
    EXPECT_EQ(painter.pen().style(), Qt::SolidLine);
    painter.end();
    // The bar starts at the rectangle's left edge, x = 10, and covers 10, 11 and 12. The
    // neighbours 9 and 13 show that it spills over on neither side.
    for (int x : {9, 10, 11, 12, 13})
        EXPECT_EQ(image.pixelColor(x, 3).name(), x >= 10 && x <= 12 ? "#e65245" : "#ffffff") << x;
}

} // namespace
