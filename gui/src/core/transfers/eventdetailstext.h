#pragma once

#include <QString>

// The details of a server event as safe rich text: the markup the client itself writes (<b>,
// <i>, <br>) and character entities stay; every other '<', '>' and '&' is escaped, so text
// that came from a server can never become links, images or other live markup.
QString safeEventDetails(const QString& details);
