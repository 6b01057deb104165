#pragma once

// Tells the user that the embedded local server is gone, modally, then closes every window and
// quits the application. The application object connects LocalServer::serverLost to it.
void showLocalServerLostDialog();
