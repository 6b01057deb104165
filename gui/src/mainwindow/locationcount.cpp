#include "mainwindow/locationcount.h"

int locationCount()
{
    return 0;
}
