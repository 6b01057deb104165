#pragma once

typedef struct bio_st BIO;

// A socket BIO for TLS whose writes never raise SIGPIPE (send with MSG_NOSIGNAL). It does not
// own the descriptor.
BIO* newNoSignalSocketBio(int handle);
