#pragma once

#include <QAnyStringView>

#include <functional>
#include <vector>

class PageHost;
class QWidget;

// What each subsystem hands the navigation bar: its page and the meta-types its queued signals
// carry. A subsystem fills it through one install function of its own; the main window's folder
// calls them all in one list (applicationPages), so a new page grows neither the bar nor the
// application's meta-type list.
class PageRegistry {
public:
    struct Page {
        int index = -1;                                 // the page's place in the bar's stack
        QAnyStringView objectName;
        // The page, with the bar's page area as parent.
        std::function<QWidget*(QWidget* parent)> create;
        // Once the page is in the stack (every page exists by then): models and connections.
        std::function<void(QWidget* page, PageHost& host)> attach;
        std::function<void(QWidget* page, PageHost& host)> readSettings;
        std::function<void(QWidget* page)> writeSettings;
    };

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
    void addMetaTypes(std::function<void()> registerTypes);

    // In install order, which is the order their settings are read and written in.
    const std::vector<Page>& pages() const { return mPages; }
    // In stack order: the order pages are created and stacked in.
    std::vector<const Page*> pagesByIndex() const;
    void registerMetaTypes() const;

private:
    std::vector<Page> mPages;
    std::vector<std::function<void()>> mMetaTypes;
};
