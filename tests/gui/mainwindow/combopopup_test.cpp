// Combo box lists opened in the themed application: the first opening shows every entry.
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "widgets/src/application.h"
#include "widgets/src/nowheelcombobox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

const QStringList kLocations = {QStringLiteral("Local"), QStringLiteral("Demo TLS"), QStringLiteral("Demo plain")};

// The cast is dereferenced unchecked, so the test program must have created a zx::Application.
zx::Application& app()
{
    return *qobject_cast<zx::Application*>(QCoreApplication::instance());
}

// A window as the program shows one, holding the combo box the case builds into it.
struct PopupCase {
    const char* name;
    const char* windowSheet;
    // The window must already have a layout, because the builders add their widget to it. What
    // they create is owned by the window or its children.
    std::function<QComboBox*(QWidget& window)> build;
};

QComboBox* locationSelector(QWidget& window)
{
    auto* panel = new LocationPanel(&window);
    window.layout()->addWidget(panel->contentWidget());
    LocationComboBox* selector = panel->locationSelector();
    auto* model = new QStandardItemModel(&window);
    for (const QString& name : kLocations)
        model->appendRow(new QStandardItem(name));
    selector->setModel(model);
    return selector;
}

QComboBox* comboUnderAWindowSheet(QWidget& window)
{
    auto* combo = new qv::NoWheelComboBox(&window);
    // The sheet's ::item rules for padding and height take effect in the popup only with a styled
    // delegate; the combo box's own default ignores them.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    combo->addItems(kLocations);
    window.layout()->addWidget(combo);
    return combo;
}

const PopupCase kCases[] = {
    {"the Location selector of a panel", "", locationSelector},
    {"a combo box in a window with list rows of its own",
     "QComboBox QAbstractItemView::item { padding: 2px 8px; min-height: 16px; }", comboUnderAWindowSheet},
};

// These are the arrow strips Qt puts above and below a popup list that does not fit. Their class
// is private to Qt, so it can only be recognised by name.
QList<QWidget*> visibleScrollers(QWidget* container)
{
    QList<QWidget*> shown;
    for (QWidget* child : container->findChildren<QWidget*>()) {
        if (child->inherits("QComboBoxPrivateScroller") && child->isVisible())
            shown.append(child);
    }
    return shown;
}

// Call this while the popup is open. The popup is a window of its own, so view->window() gives its
// container and not the window holding the combo box.
void expectEveryEntryShown(QComboBox& combo, const std::string& what)
{
    QAbstractItemView* view = combo.view();
    QWidget* container = view->window();
    ASSERT_TRUE(container->isVisible()) << what;
    EXPECT_TRUE(visibleScrollers(container).isEmpty()) << what;
    // A maximum of 0 means there is nothing to scroll.
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << what;
    const QRect viewport = view->viewport()->rect();
    for (int row = 0; row < combo.count(); ++row) {
        const QRect rowRect = view->visualRect(combo.model()->index(row, combo.modelColumn()));
        // The whole row must fit: in a viewport 60 high, a row at 44 with height 20 would end at
        // 64 and fail.
        EXPECT_TRUE(viewport.contains(rowRect)) << what << ": row " << row << " at " << rowRect.y() << "+"
                                                << rowRect.height() << " in " << viewport.height();
    }
}

class ComboPopup : public ::testing::Test {
protected:
    // The theme belongs to the application, so it is put back here even when an assertion ends the
    // test early.
    void TearDown() override { app().applyTheme(AppTheme::Dark); }
};

TEST_F(ComboPopup, TheFirstOpeningShowsEveryEntryInBothVariants)
{
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        app().applyTheme(variant);
        for (const PopupCase& c : kCases) {
            const std::string what = std::string(c.name) + (variant == AppTheme::Dark ? " (dark)" : " (light)");
            // A new window for each case, since only the first opening of a popup is of interest.
            QWidget window;
            window.setStyleSheet(QString::fromLatin1(c.windowSheet));
            new QVBoxLayout(&window);
            QComboBox* combo = c.build(window);
            window.resize(600, 400);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << what;

            combo->showPopup();
            // Lets the event loop run so that the popup settles before it is measured.
            QTest::qWait(50);
            expectEveryEntryShown(*combo, what);
            combo->hidePopup();
        }
    }
}

} // namespace
