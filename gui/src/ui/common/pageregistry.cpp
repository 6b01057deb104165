#include "ui/common/pageregistry.h"

#include <algorithm>

void PageRegistry::addPage(Page page)
{
    mPages.push_back(std::move(page));
}

void PageRegistry::addMetaTypes(std::function<void()> registerTypes)
{
    mMetaTypes.push_back(std::move(registerTypes));
}

std::vector<const PageRegistry::Page*> PageRegistry::pagesByIndex() const
{
    std::vector<const Page*> pages;
    for (const Page& page : mPages)
        pages.push_back(&page);
    std::sort(pages.begin(), pages.end(), [](const Page* a, const Page* b) { return a->index < b->index; });
    return pages;
}

void PageRegistry::registerMetaTypes() const
{
    for (const std::function<void()>& registerTypes : mMetaTypes)
        registerTypes();
}
