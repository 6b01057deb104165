#pragma once

#include <string>

typedef struct bio_st BIO;

// The socket BIO under a TLS object. Writes never raise SIGPIPE (send with MSG_NOSIGNAL) and are
// gathered: records collect until the gather limit or a flush and then leave in one large send,
// so bulk data does not cost a send per record. Reads are taken ahead: one receive serves several
// records. They first return `handedOver`, the bytes that arrived before TLS took over the
// connection. It does not own the descriptor.
BIO* newTlsSocketBio(int handle, std::string handedOver);
