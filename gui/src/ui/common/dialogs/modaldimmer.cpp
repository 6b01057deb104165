/*
 * Keeps a count of nested modal dialogs per thread and switches the central widget's graphics
 * effect only when the count leaves or returns to zero. Without a window, central widget or
 * effect, only the count changes.
 */
#include "ui/common/dialogs/modaldimmer.h"

#include "widgets/src/application.h"

#include <QGraphicsEffect>
#include <QMainWindow>

namespace {

thread_local long long tOpenDialogs = 0;

void setDimmed(bool dimmed)
{
    QMainWindow* window = zx::Application::mainWindow();
    if (!window || !window->centralWidget())
        return;
    if (QGraphicsEffect* effect = window->centralWidget()->graphicsEffect())
        effect->setEnabled(dimmed);
}

} // namespace

ModalDimmer::ModalDimmer()
{
    if (tOpenDialogs == 0)
        setDimmed(true);
    ++tOpenDialogs;
}

ModalDimmer::~ModalDimmer()
{
    if (--tOpenDialogs == 0)
        setDimmed(false);
}

long long ModalDimmer::openCount()
{
    return tOpenDialogs;
}
