#pragma once

class MainWindow;

// Lets go of what only a shown main window needs, once it has gone to the tray or been
// minimised: the hidden outgoing details' content, the monitor's kept file lists (but the one
// details still show), the browsers' kept listings of folders not shown and the pixmaps cached
// for drawing, the dimming effect's last frame among them. Each is read or drawn again when the
// window shows it. The monitor's polls leave out the incoming transfers' file lists meanwhile.
void releaseClosedWindowContent(const MainWindow& window);
// The window shows again: the polls bring the incoming file lists again, read anew at once.
void restoreOpenedWindowContent();
