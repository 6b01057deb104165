#include "bench/benchstandin.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchstandin {

std::unique_ptr<test_support::StandInServer> startInstance(const std::string& address, const std::string& root)
{
    test_support::StandInOptions options;
    options.address = address;
    options.extraArguments = {"--root", "data=" + root};
    auto server = std::make_unique<test_support::StandInServer>(options);
    std::string error;
    if (!server->start(&error)) {
        std::fprintf(stderr, "Cannot start the stand-in server: %s\n", error.c_str());
        std::exit(1);
    }
    return server;
}

zx::velmorant::SharedApi logIn(test_support::StandInServer& server)
{
    zx::velmorant::SharedApi api = server.connect();
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password)) {
        std::fprintf(stderr, "Cannot log in\n");
        std::exit(1);
    }
    return api;
}

bool installed(const char* program)
{
    // The shell's own lookup does the search; exit status 0 means that it found the program.
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

uint16_t freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0 from the braces, which makes bind pick a free port; getsockname then writes
    // the chosen one back into address.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // The port is stored in network byte order.
    return ntohs(address.sin_port);
}

} // namespace benchstandin
