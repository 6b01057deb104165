#pragma once

// Tells the user that the embedded local server is gone, modally, then closes every window. The
// application object connects LocalServer::serverLost to it and ends the run afterwards.
void showLocalServerLostDialog();
