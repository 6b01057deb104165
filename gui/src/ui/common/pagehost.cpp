#include "ui/common/pagehost.h"

#include "arch/Logger.h"

#include <QWidget>

PageHost* PageHost::of(const QWidget* page)
{
    PageHost* host = page ? dynamic_cast<PageHost*>(page->parentWidget()) : nullptr;
    if (!host && page)
        LOG_ERROR("A %s page is not parented by the navigation bar.", page->metaObject()->className());
    return host;
}
