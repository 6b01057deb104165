#pragma once

#include "ui/common/menuplace.h"

#include <QAnyStringView>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

class PageHost;
class QWidget;

// What each subsystem hands the navigation bar: its page, its entries in the main window's menus
// and the meta-types its queued signals carry. A subsystem fills it through one install function of its own; the main window's folder
// calls them all in one list (applicationPages), so a new page grows neither the bar nor the
// application's meta-type list.
class PageRegistry {
public:
    struct Page {
        int index = -1;                                 // the page's place in the bar's stack
        QAnyStringView objectName;
        // The page, with the bar's page area as parent.
        std::function<QWidget*(QWidget* parent)> create;
        // What a page made in parts still lacks after create, in order. The bar gives each a turn
        // of its own; every page is whole before any is attached.
        std::vector<std::function<void(QWidget* page)>> laterParts;
        // Once the page is in the stack (every page exists by then): models and connections.
        std::function<void(QWidget* page, PageHost& host)> attach;
        std::function<void(QWidget* page, PageHost& host)> readSettings;
        std::function<void(QWidget* page)> writeSettings;
    };

    // An entry of the main window's menus, at its place in the one menu order.
    struct MenuAction {
        MenuPlace place = MenuPlace::Quit;
        QAnyStringView objectName;
        QString text;
        QKeySequence shortcut;
        bool autoRepeat = true;
        // What choosing it does, through the bar that holds the pages.
        std::function<void(PageHost& host)> triggered;
    };

    // An entry whose text (marked with QT_TRANSLATE_NOOP("MainWindow", ...)) is translated in
    // the main window's context, as the window's own entries are.
    static MenuAction menuAction(MenuPlace place, QAnyStringView objectName, const char* text,
                                 std::function<void(PageHost& host)> triggered);

    // A page of class PageClass, made in the bar's page area, at index under objectName.
    template <typename PageClass>
    static Page page(int index, QAnyStringView objectName)
    {
        Page entry;
        entry.index = index;
        entry.objectName = objectName;
        entry.create = [](QWidget* parent) -> QWidget* { return new PageClass(parent); };
        return entry;
    }

    void addPage(Page page);
    void addMenuAction(MenuAction action);
    void addMetaTypes(std::function<void()> registerTypes);

    // In install order, which is the order their settings are read and written in.
    const std::vector<Page>& pages() const { return mPages; }
    // In stack order: the order pages are created and stacked in.
    std::vector<const Page*> pagesByIndex() const;
    const std::vector<MenuAction>& menuActions() const { return mMenuActions; }
    void registerMetaTypes() const;

private:
    std::vector<Page> mPages;
    std::vector<MenuAction> mMenuActions;
    std::vector<std::function<void()>> mMetaTypes;
};
