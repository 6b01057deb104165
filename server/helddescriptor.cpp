/*
 * Closes the descriptor when its holder is destroyed; a negative value means there is none to
 * close.
 */
#include "server/helddescriptor.h"

#include <unistd.h>

HeldDescriptor::~HeldDescriptor()
{
    if (mFd >= 0)
        ::close(mFd);
}
