// A destination at any address and port: a transfer to it must not tell a closed port from an
// open one, and a login may make only so many destinations a minute.
#include "fakesender.h"
#include "transfertestpair.h"

#include "apiclient/API.h"
#include "arch/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace zx::velmorant;
using namespace transfer_test;

namespace {

// A port on 127.0.0.1 that nothing listens on (it was bound a moment ago).
uint16_t closedPort()
{
    Socket socket = Socket::createTcp();
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    zx::NetAddress local;
    if (::bind(socket.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || !socket.localAddress(&local))
        return 0;
    return local.port();
}

std::string transferTo(TransferPair& pair, uint16_t port)
{
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/probe.bin");
    (*request.mappings)[RemotePath("/data/probe.bin")] = source;
    request.destinationAddress = "127.0.0.1";
    request.destinationPort = port;
    std::string error;
    const std::string id = pair.start(request, &error);
    if (id.empty())
        return "not started: " + error;
    return pair.waitForEnd(id, 90000);
}

TEST(HostileDestination, AClosedAndAnOpenPortEndTheTransferWithOneText)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/probe.bin", 1000, 1);
    // Open: takes the connection and closes it at once.
    FakeSender open({0, 0, FakeSender::DataPort::Close});
    ASSERT_TRUE(open.ready());
    const uint16_t closed = closedPort();
    ASSERT_NE(closed, 0);

    const std::string toClosed = transferTo(pair, closed);
    const std::string toOpen = transferTo(pair, open.dataPort());
    EXPECT_EQ(toClosed.rfind("error: ", 0), 0u) << toClosed;
    EXPECT_EQ(toClosed, toOpen);
    EXPECT_GE(open.dials(), 1u);
    // The detail stays in the server's log.
    EXPECT_NE(pair.sender().logText().find("refused"), std::string::npos);
}

TEST(HostileDestination, ALoginMakesOnlySoManyDestinationsAMinute)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    const uint16_t port = pair.receiverPort();
    const bool authenticate = false;
    size_t made = 0;
    APIResponse response;
    for (int i = 0; i < 200 && made == static_cast<size_t>(i); ++i) {
        if (pair.senderApi().sendCreateDestination("127.0.0.1", nullptr, &port, &authenticate, nullptr, nullptr,
                                                   nullptr, &response))
            ++made;
    }
    EXPECT_LT(made, 200u);
    EXPECT_GE(made, 30u) << "a burst of real starts must fit";
    EXPECT_NE(response.message.find("Too many destinations"), std::string::npos) << response.message;
}

} // namespace
