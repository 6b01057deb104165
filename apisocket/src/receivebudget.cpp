/*
 * Counts bytes against a limit, and against the parents' limits as well, without a lock. A take
 * succeeds on every level or leaves no level charged, and each successful take needs a give of the
 * same size.
 */
#include "apisocket/ReceiveBudget.h"

bool ReceiveBudget::take(size_t bytes)
{
    if (!takeOwn(bytes))
        return false;
    if (mParent && !mParent->take(bytes)) {
        // Undoes the own share when a parent refuses.
        mUsed -= bytes;
        return false;
    }
    return true;
}

void ReceiveBudget::give(size_t bytes)
{
    mUsed -= bytes;
    if (mParent)
        mParent->give(bytes);
}

bool ReceiveBudget::takeOwn(size_t bytes)
{
    size_t used = mUsed.load();
    do {
        // As used never exceeds mLimit, this can't wrap: with limit 100 and 70 used, 40 is refused
        // because only 30 remain. A failed exchange reloads used, so the test runs again on the
        // new value.
        if (bytes > mLimit - used)
            return false;
    } while (!mUsed.compare_exchange_weak(used, used + bytes));
    return true;
}
