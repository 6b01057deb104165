#include "ui/common/pagehost.h"

#include "arch/Logger.h"

#include <QWidget>

PageHost* PageHost::of(const QWidget* page)
{
    // The bar holds its pages in a page area of its own.
    PageHost* host = nullptr;
    for (QWidget* parent = page ? page->parentWidget() : nullptr; parent && !host; parent = parent->parentWidget())
        host = dynamic_cast<PageHost*>(parent);
    if (!host && page)
        LOG_ERROR("A %s page is not parented by the navigation bar.", page->metaObject()->className());
    return host;
}
