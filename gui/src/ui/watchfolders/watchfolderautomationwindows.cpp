/*
 * Turns a request for a new automation into dialog parameters and runs the dialog modally.
 */
#include "ui/watchfolders/watchfolderautomationwindows.h"

#include "ui/watchfolders/watchfolderautomationdialog.h"

int WatchFolderAutomationWindows::createWatchFolderAutomation(bool optional, const Location::ID& id,
                                                              const QString& path, QString& message)
{
    WatchfolderAutomationDialog::Params params;
    params.mode = optional ? WatchfolderAutomationDialog::CreateOptional : WatchfolderAutomationDialog::Create;
    params.locationId = id;
    params.path = path;
    // The leading :: is needed: without it the name would be looked up as this member.
    return ::createWatchFolderAutomation(params, message);
}
