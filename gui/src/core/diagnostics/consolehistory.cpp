/*
 * Steps through typed commands: add() resets the position to the newest entry, move() shifts it
 * and stops at either end.
 */
#include "core/diagnostics/consolehistory.h"

void ConsoleHistory::add(const QString& command)
{
    mEntries.prepend(command);
    if (mEntries.size() > kCapacity)
        mEntries.removeLast();
    mPosition = 0;
}

void ConsoleHistory::move(bool up, bool promptHasText)
{
    if (up) {
        if (promptHasText && mPosition < size() - 1)
            ++mPosition;
    } else if (mPosition > 0) {
        --mPosition;
    }
}
