/*
 * Collects the pages, menu actions and meta type functions handed to it, for later use. Nothing is
 * run while collecting: registerMetaTypes() calls the stored functions in the order they were
 * added.
 */
#include "ui/common/pageregistry.h"

#include <QCoreApplication>

#include <algorithm>

void PageRegistry::addPage(Page page)
{
    mPages.push_back(std::move(page));
}

PageRegistry::MenuAction PageRegistry::menuAction(MenuPlace place, QAnyStringView objectName, const char* text,
                                                 std::function<void(PageHost& host)> triggered)
{
    MenuAction action;
    action.place = place;
    action.objectName = objectName;
    // Translated at once, so the translator must already be installed.
    action.text = QCoreApplication::translate("MainWindow", text);
    action.triggered = std::move(triggered);
    return action;
}

void PageRegistry::addMenuAction(MenuAction action)
{
    mMenuActions.push_back(std::move(action));
}

void PageRegistry::addMetaTypes(std::function<void()> registerTypes)
{
    mMetaTypes.push_back(std::move(registerTypes));
}

// The pointers refer to the registry's own pages and must not outlive it.
std::vector<const PageRegistry::Page*> PageRegistry::pagesByIndex() const
{
    std::vector<const Page*> pages;
    for (const Page& page : mPages)
        pages.push_back(&page);
    // Pages with equal indexes would come out in no fixed order.
    std::sort(pages.begin(), pages.end(), [](const Page* a, const Page* b) { return a->index < b->index; });
    return pages;
}

void PageRegistry::registerMetaTypes() const
{
    for (const std::function<void()>& registerTypes : mMetaTypes)
        registerTypes();
}
