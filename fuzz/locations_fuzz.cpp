// Feeds outside input to the Locations code. The first byte picks the form: even, the rest is a
// link URL for the link checks and the conversion into a Location; odd, the rest is the text of
// a Location file that the model imports (and then writes back into an in-memory store).
#include "arch/Logger.h"
#include "core/locations/location.h"
#include "core/locations/locationmodel.h"
#include "core/values/linkurl.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Harness {
    Harness()
    {
        LogSettings quiet;
        quiet.mask = 0;
        quiet.stream = nullptr;
        installLogSettings(quiet);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QCoreApplication>(argc, argv);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        model = std::make_unique<LocationModel>();
    }

    int argc = 1;
    char name[16] = "locations_fuzz";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir folder;
    std::unique_ptr<LocationModel> model;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

void checkLink(const QByteArray& text)
{
    const QUrl url(QString::fromUtf8(text));
    for (LinkAction action : {LinkAction::Connect, LinkAction::Download, LinkAction::Open})
        for (int mode = 0; mode < 3; ++mode)
            isLinkUrl(url, action, mode);
    Location location;
    const QByteArray password("not-a-real-blob");
    if (Location::fromLinkUrl(url, password, location)) {
        // A generated name never carries the link's password.
        if (!url.password().isEmpty() && url.password().size() > 3 && location.mName.contains(url.password()))
            std::abort();
        if (location.mApiControlPort == 0)
            std::abort();
    }
}

void importFile(const QByteArray& text)
{
    Harness& h = harness();
    const QString path = h.folder.filePath("input.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(text);
    }
    QSettings settings(path, QSettings::IniFormat);
    h.model->readSettings(&settings);
    if (h.model->rowCount() < 1 || !h.model->findById(Location::sLocalId))
        std::abort();
    h.model->removeRows(1, h.model->rowCount() - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    harness();
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] % 2 == 0)
        checkLink(rest);
    else
        importFile(rest);
    return 0;
}
