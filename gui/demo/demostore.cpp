// velmorant-demo-store: writes the Locations of a demo into the client's settings store through
// the client's own store code, so that `scripts/run --demo` starts on a ready list. It runs with
// the demo's own XDG folders, never the user's.
//
//   velmorant-demo-store --name N --address A --port P --user U [--identity PEM-file] ...
//   velmorant-demo-store --move-from OLD --address A --port P
// Each --name starts a Location; its password is read from standard input, one line per
// Location, so that it never appears on a command line. --move-from gives the stored Location at
// OLD and port P the address A, keeping all else (a demo day begun when its server had OLD).
#include "app/application.h"
#include "core/common/logfiles.h"
#include "core/locations/location.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTextStream>

#include <iostream>
#include <string>
#include <vector>

namespace {

struct DemoLocation {
    QString movedFrom;
    QString name;
    QString address;
    uint16_t port = 0;
    QString user;
    QString identityFile;
};

bool parseArguments(const QStringList& args, std::vector<DemoLocation>& locations)
{
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& option = args[i];
        const QString& value = args[i + 1];
        if (option == "--name")
            locations.push_back({{}, value, {}, 0, {}, {}});
        else if (option == "--move-from" && locations.empty())
            locations.push_back({value, {}, {}, 0, {}, {}});
        else if (locations.empty())
            return false;
        else if (option == "--address")
            locations.back().address = value;
        else if (option == "--port")
            locations.back().port = uint16_t(value.toUInt());
        else if (option == "--user")
            locations.back().user = value;
        else if (option == "--identity")
            locations.back().identityFile = value;
        else
            return false;
    }
    return !locations.empty() && args.size() % 2 == 1
        && (locations.front().movedFrom.isEmpty() || locations.size() == 1);
}

// The stored Location the move is for gets its new address; false when none is stored there.
bool moveLocation(LocationModel& model, const DemoLocation& move)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const Location* stored = model.locationAt(row);
        if (stored->mAddress != move.movedFrom || stored->mApiControlPort != move.port)
            continue;
        Location moved = *stored;
        moved.mAddress = move.address;
        moved.touch();
        model.replaceLocation(moved);
        return true;
    }
    return false;
}

Location makeLocation(const DemoLocation& demo, const std::string& password)
{
    Location location;
    location.mName = demo.name;
    location.mAddress = demo.address;
    location.mApiControlPort = demo.port;
    location.mLogin = LoginCredentials(false, demo.user.toStdString(), std::string(),
                                       PrivateString::encryptString(password));
    if (!demo.identityFile.isEmpty()) {
        QFile pem(demo.identityFile);
        if (pem.open(QIODevice::ReadOnly))
            location.mHostIdentity = QString::fromUtf8(pem.readAll());
        location.mVerifyHostIdentity = true;
    } else {
        // Plain loopback: there is no certificate to check.
        location.mVerifyHostIdentity = false;
    }
    location.touch();
    return location;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("Velmorant"));
    std::vector<DemoLocation> demos;
    if (!parseArguments(app.arguments(), demos)) {
        std::cerr << "usage: velmorant-demo-store --name N --address A --port P --user U [--identity PEM] ...\n"
                     "       velmorant-demo-store --move-from OLD --address A --port P\n"
                     "(passwords on standard input, one line per Location)\n";
        return 64;
    }
    // The client's own key, made now when the demo's folders are new: passwords go to the store
    // in the form the client keeps, never under the key every build shares.
    const QString keyFile = QString::fromStdString(privateKeyFile());
    if (!PrivateString::loadOrCreateKeyFile(keyFile) || !QFile::exists(keyFile)) {
        std::cerr << "Could not create the key file " << privateKeyFile() << "\n";
        return 1;
    }
    // Rates are stored as typed values: their stream operators must be known first.
    registerMetaTypes();
    LocationModel model; // reads the store
    std::unique_ptr<QSettings> store = LocationModel::openStore();
    const bool move = !demos.front().movedFrom.isEmpty();
    if (move && !moveLocation(model, demos.front())) {
        std::cerr << "No Location of the store is at " << demos.front().movedFrom.toStdString() << " port "
                  << demos.front().port << "\n";
        return 2;
    }
    for (const DemoLocation& demo : move ? std::vector<DemoLocation>() : demos) {
        std::string password;
        std::getline(std::cin, password);
        model.appendLocation(makeLocation(demo, password));
    }
    if (!model.writeSettings(*store)) {
        std::cerr << "Could not write the settings store " << store->fileName().toStdString() << "\n";
        return 1;
    }
    if (move)
        std::cout << "Moved the Location at " << demos.front().movedFrom.toStdString() << " to "
                  << demos.front().address.toStdString() << " in " << store->fileName().toStdString() << "\n";
    else
        std::cout << "Wrote " << demos.size() << " Locations to " << store->fileName().toStdString() << "\n";
    return 0;
}
