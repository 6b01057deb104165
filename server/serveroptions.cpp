/*
 * Turns the command line into a checked ServerOptions. Boost.Program_options first converts the
 * values and writes them into the bound fields; the helpers then split or check the texts it
 * cannot judge, and missing state folders are derived last, just before the test that both are
 * known. The first problem ends parsing with its message in the result and ok left false. The log
 * path lookup reads argv by itself, so it works even where parsing fails, and the help text comes
 * from the same option table that parsing uses.
 */
#include "server/serveroptions.h"

#include <boost/program_options.hpp>

#include <algorithm>
#include <sstream>

namespace po = boost::program_options;

namespace {

// Binds each option to a field of o or to one of the three vectors by address, so these must
// outlive the use of the description. Plain values have no default here: when the option is
// absent, the field keeps its initializer from ServerOptions. A bool_switch does have a default,
// false, and writes it when the switch is absent, so a true initializer on such a field would be
// lost. The vectors collect raw "command=value" texts that are split after parsing.
po::options_description describeOptions(ServerOptions& o, std::vector<std::string>& delays,
                                         std::vector<std::string>& failures, std::vector<std::string>& failureTypes)
{
    po::options_description embedded("Options of the embedded server");
    embedded.add_options()
        ("pre-established-listener", po::value(&o.preEstablishedListener),
         "descriptor of an inherited listening socket")
        ("pre-established-connection", po::value(&o.preEstablishedConnection),
         "descriptor of an inherited, already connected socket (the client's own connection)")
        ("ready-fd", po::value(&o.readyFd), "descriptor of an inherited pipe that gets \"ready\" once the server serves")
        ("parent-pipe-fd", po::value(&o.parentPipeFd),
         "descriptor of an inherited pipe's read end: the server stops when its writer ends")
        ("recv-port", po::value(&o.recvPort), "receive port, 0 for a system-chosen one")
        ("default-file-driver", po::value(&o.defaultFileDriver), "mem_map or raw")
        ("max-file-write-cache-size", po::value(&o.maxFileWriteCacheSize), "bytes")
        ("client-revision", po::value(&o.clientRevision), "revision of the launching client")
        ("encryption-state-dir", po::value(&o.encryptionStateDir), "identity folder (key, certificate, uid)")
        ("durable-state-dir", po::value(&o.durableStateDir), "folder of durable state")
        ("recv-tcp-port", po::value(&o.recvTcpPort), "TCP data port")
        ("log", po::value(&o.logPath), "log file")
        ("log-level", po::value(&o.logLevel), "0 none, 1 errors ... 6 everything")
        ("disable-telemetry", po::bool_switch(&o.disableTelemetry), "send no telemetry");

    po::options_description standalone("Options of a standalone instance");
    standalone.add_options()
        ("help", "show this text")
        ("api-address", po::value(&o.apiAddress), "address to listen on (default 127.0.0.1)")
        ("api-port", po::value(&o.apiPort), "API port, 0 for a system-chosen one (default 8886)")
        ("resolve-host-names", po::bool_switch(&o.resolveHostNames),
         "look host names up (otherwise only literal IPv4 addresses are accepted)")
        ("state-dir", po::value(&o.stateDir),
         "state folder; identity and durable state go below it unless given separately")
        ("users-file", po::value(&o.usersFile), "JSON file of the users this instance knows")
        ("root", po::value(&o.roots)->composing(), "a served root as name=path (repeatable)")
        ("api-version", po::value(&o.apiVersion), "API version to report (default 70)")
        ("web-share-url", po::value(&o.webShareUrl), "address of the web download service (none by default)")
        ("web-share-warn-size", po::value(&o.webShareWarnSize),
         "bytes from which a web download is called slow (0: never)")
        ("test-delay", po::value(&delays)->composing(),
         "test knob: command=milliseconds to wait before answering that command (repeatable)")
        ("test-du-without-size", po::bool_switch(&o.duWithoutSize), "test knob: answer duAsync without \"du\"")
        ("discovery-any-address", po::bool_switch(&o.discoveryAnyAddress),
         "answer discovery probes on every local address (broadcasts reach only such a socket)")
        ("test-info-without-revision", po::bool_switch(&o.infoWithoutRevision),
         "test knob: answer getServerInfo without \"revision\"")
        ("test-discovery-reply", po::value(&o.discoveryReplyFault),
         "test knob: answer discovery probes with a faulty reply: wrong-nonce, short or long")
        ("test-send-rate", po::value(&o.defaultSendRate),
         "test knob: destinations created without \"sendRateMax\" send at this many kbit/s")
        ("test-frozen-recv-time", po::value(&o.frozenRecvTimeSeconds),
         "test knob: destinations report a receive time this many seconds old that never advances")
        ("test-manifest-files", po::value(&o.manifestFilesMode),
         "test knob: send.getManifestFiles answers 'empty' (no files) or 'fail'")
        ("test-event-log-fails", po::bool_switch(&o.eventLogFails), "test knob: getEventLog fails")
        ("test-wrong-flags-count", po::bool_switch(&o.wrongFlagsCount),
         "test knob: transferFileFlags marks every file skipped and has one entry too many")
        ("test-web-downloads", po::value(&o.webDownloads),
         "test knob: this many made-up web downloads, listed to callers that see all transfers")
        ("test-data-buffer", po::value(&o.dataBufferBytes),
         "test knob: data connections ask for socket buffers of this many bytes, and the server reports "
         "that size as granted")
        ("test-kept-transfers", po::value(&o.keptTransfers),
         "test knob: keep the records of this many ended transfers across a restart (default 300)")
        ("test-ended-incoming-seconds", po::value(&o.endedIncomingSeconds),
         "test knob: forget ended incoming transfers after this many seconds (default a day)")
        ("test-log-limit", po::value(&o.logLimitBytes), "test knob: begin the log file afresh at this many bytes")
        ("command-log", po::value(&o.commandLogPath), "file that gets one line per command received (secrets masked)")
        ("test-fail", po::value(&failures)->composing(),
         "test knob: command=message or command@N=message fails that command (or only its Nth call) (repeatable)")
        ("test-fail-type", po::value(&failureTypes)->composing(),
         "test knob: command=errorType gives that command's injected failures this errorType (default "
         "OperationFailed) (repeatable)")
        ("test-receiver-ports", po::value(&o.receiverPorts),
         "test knob: receive ports getServerInfo reports: none, port-only or a comma-separated list")
        ("test-no-tcp-data-port", po::bool_switch(&o.noTcpDataPort), "test knob: report no TCP data plane")
        ("test-reverse-registration", po::value(&o.reverseRegistrationPolls),
         "test knob: a destination without address reports its receiver registered from this getDestination "
         "poll on, live registration or not");

    // The groups are copied into the result, so it stays valid after the two locals are gone, and
    // each keeps its own heading in the help text.
    po::options_description all;
    all.add(embedded).add(standalone);
    return all;
}

// Splits each text at its first '=' and stores the number under the command name; a later entry
// for the same command replaces the earlier one. Entries read before a bad one stay in the map, so
// the caller must discard the options on false.
bool parseDelays(const std::vector<std::string>& texts, std::map<std::string, int>* delays, std::string* error)
{
    for (const std::string& text : texts) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
            *error = "--test-delay expects command=milliseconds, got '" + text + "'";
            return false;
        }
        try {
            size_t used = 0;
            // stoi stops at the first character that is not part of the number, so used must cover
            // the whole rest: in "duAsync=500ms" it reads 3 of 5 characters and the text is
            // refused. The throw below joins stoi's own exceptions, for no digits or too large a
            // number, in the one handler.
            const int ms = std::stoi(text.substr(equals + 1), &used);
            if (used != text.size() - equals - 1 || ms < 0)
                throw std::invalid_argument(text);
            (*delays)[text.substr(0, equals)] = ms;
        } catch (const std::exception&) {
            *error = "--test-delay expects command=milliseconds, got '" + text + "'";
            return false;
        }
    }
    return true;
}

// Serves both the failure messages and their error types. The split is at the first '=', so a
// message may contain more of them: "duAsync@2=a=b" gives the key "duAsync@2" and the message
// "a=b". The "@2" stays part of the key and is not checked here.
bool parseFailures(const std::vector<std::string>& texts, std::map<std::string, std::string>* failures,
                   std::string* error)
{
    for (const std::string& text : texts) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
            *error = "--test-fail expects command=message, got '" + text + "'";
            return false;
        }
        (*failures)[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return true;
}

// Checks the text without changing it; the list stays a string in the options. Empty means the
// option was not given and passes.
bool checkReceiverPorts(const std::string& text, std::string* error)
{
    if (text.empty() || text == "none" || text == "port-only")
        return true;
    size_t start = 0;
    // The bound includes text.size() so that a trailing comma is caught: "5000," leads to one more
    // round with an empty part, which is refused. After a last part without a comma, start becomes
    // size + 1 and the loop ends.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        // The digit and length tests come before stoul, so it has at most five digits to convert
        // and cannot throw. The range test is still needed for values such as 65536 or 0.
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos
            || std::stoul(part) == 0 || std::stoul(part) > 65535) {
            *error = "--test-receiver-ports expects none, port-only or ports 1-65535 separated by commas, got '"
                + text + "'";
            return false;
        }
        start = comma + 1;
    }
    return true;
}

// Requires a name and a path around the first '='. It does not look at the file system or refuse a
// name given twice.
bool checkRoots(const std::vector<std::string>& roots, std::string* error)
{
    for (const std::string& root : roots) {
        const size_t equals = root.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == root.size()) {
            *error = "--root expects name=path, got '" + root + "'";
            return false;
        }
    }
    return true;
}

// Fills in just the folders not given separately: with "/srv/s" as state folder and only the
// durable folder set, the identity goes to "/srv/s/identity" and the durable folder is kept.
void deriveStateFolders(ServerOptions& o)
{
    if (o.stateDir.empty())
        return;
    if (o.encryptionStateDir.empty())
        o.encryptionStateDir = o.stateDir + "/identity";
    if (o.durableStateDir.empty())
        o.durableStateDir = o.stateDir + "/durable";
}

} // namespace

OptionsResult parseServerOptions(int argc, const char* const* argv)
{
    OptionsResult result;
    // The count is tested first, so argv[1] is not read when it is absent.
    if (argc < 2 || std::string(argv[1]) != "server") {
        result.error = "the first argument must be the mode 'server'";
        return result;
    }
    ServerOptions& o = result.options;
    std::vector<std::string> delays;
    std::vector<std::string> failures;
    std::vector<std::string> failureTypes;
    const po::options_description description = describeOptions(o, delays, failures, failureTypes);
    try {
        po::variables_map values;
        // The parser skips its first element as the program name; shifting argv by one puts the
        // mode word "server" in that place. Unknown options and values that do not convert, such
        // as 70000 for a 16-bit port, throw po::error here.
        po::store(po::command_line_parser(argc - 1, argv + 1).options(description).run(), values);
        // store only fills the map; the bound fields and the three vectors get their values in
        // this call, so nothing may read them earlier.
        po::notify(values);
        // Help ends parsing before the checks below, so "server --help" works without a state
        // folder. The caller has to look at helpShown as well as ok, because these options are
        // unchecked.
        if (values.count("help")) {
            result.helpShown = true;
            result.ok = true;
            return result;
        }
    } catch (const po::error& e) {
        result.error = e.what();
        return result;
    }
    // The chain stops at the first failure, so result.error holds the message of that one.
    if (!parseDelays(delays, &o.commandDelays, &result.error) || !checkRoots(o.roots, &result.error)
        || !parseFailures(failures, &o.commandFailures, &result.error)
        || !parseFailures(failureTypes, &o.commandFailureTypes, &result.error)
        || !checkReceiverPorts(o.receiverPorts, &result.error))
        return result;
    if (!o.discoveryReplyFault.empty() && o.discoveryReplyFault != "wrong-nonce" && o.discoveryReplyFault != "short"
        && o.discoveryReplyFault != "long") {
        result.error = "--test-discovery-reply expects wrong-nonce, short or long, got '" + o.discoveryReplyFault + "'";
        return result;
    }
    if (!o.manifestFilesMode.empty() && o.manifestFilesMode != "empty" && o.manifestFilesMode != "fail") {
        result.error = "--test-manifest-files expects 'empty' or 'fail', got '" + o.manifestFilesMode + "'";
        return result;
    }
    // -1 is the initial value and means no descriptor was given, so it passes even when written
    // out; -2 and below are refused, and 0 is a valid descriptor.
    if (o.preEstablishedConnection < -1 || o.preEstablishedListener < -1 || o.readyFd < -1
        || o.parentPipeFd < -1) {
        result.error = "descriptor numbers must not be negative";
        return result;
    }
    deriveStateFolders(o);
    // Must follow deriveStateFolders, which lets a lone --state-dir satisfy both conditions.
    if (o.encryptionStateDir.empty() || o.durableStateDir.empty()) {
        result.error = "a state folder is needed: --state-dir, or --encryption-state-dir and --durable-state-dir";
        return result;
    }
    result.ok = true;
    return result;
}

std::string findLogPath(int argc, const char* const* argv)
{
    // Stops one short of the end, so a final "--log" without a value is passed over. This form is
    // searched through the whole line first and so wins over "--log=path", wherever each stands.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--log")
            return argv[i + 1];
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // rfind from position 0 tests just the start of the argument. The '=' in the prefix keeps
        // "--log-level=3" from matching, and 6 is the length of "--log=".
        if (argument.rfind("--log=", 0) == 0)
            return argument.substr(6);
    }
    return {};
}

std::string serverOptionsHelp()
{
    // Throwaway targets: the description needs addresses to bind to, but nothing is parsed into
    // them.
    ServerOptions o;
    std::vector<std::string> delays;
    std::vector<std::string> failures;
    std::vector<std::string> failureTypes;
    std::ostringstream text;
    text << "Usage: velmorant-embedded-server server [options]\n" << describeOptions(o, delays, failures, failureTypes);
    return text.str();
}

int logMaskForLevel(int level)
{
    // Each level keeps the bits of the level below and adds one: 8, then 8 + 4 = 12, then 14, 15,
    // 47 and finally 63. The default level 3 gives 14.
    static const int kMasks[] = {0, 8, 12, 14, 15, 47};
    // A negative level becomes a very large unsigned number, so the single comparison sends it to
    // 63 along with 6 and above, and the table is not read out of range.
    const unsigned index = static_cast<unsigned>(level);
    return index < 6 ? kMasks[index] : 63;
}
