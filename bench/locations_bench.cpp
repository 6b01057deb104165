// The Location list at 1,000 entries: reading the store, writing it after one edit, looking a
// Location up by id and sorting the proxy.
#include "arch/Logger.h"
#include "core/locations/location.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationproxymodel.h"
#include "core/values/privatestring.h"
#include "core/values/sendratestream.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

constexpr int kLocations = 1000;

// Writes the store that the benchmarks below start from. The settings path has to be set before
// the first store is opened, since QSettings::setPath affects only objects created after it.
struct Fixture {
    Fixture()
    {
        LogSettings quiet;
        quiet.mask = 0;
        quiet.stream = nullptr;
        installLogSettings(quiet);
        qRegisterMetaType<zx::velmorant::SendRate>("zx::velmorant::SendRate");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        auto model = std::make_unique<LocationModel>();
        // Encrypted once and shared by every Location, which keeps the set-up from repeating the
        // encryption 1,000 times.
        const QByteArray password = PrivateString::encryptString("password");
        for (int i = 0; i < kLocations; ++i) {
            Location location;
            // 7919 shares no factor with 1000, so each number from 0 to 999 comes up exactly once,
            // but out of order: 0, 919, 838 and so on. The names are therefore unique and not
            // already sorted.
            location.mName = QStringLiteral("Location %1").arg((i * 7919) % kLocations);
            location.mAddress = QStringLiteral("host%1.example.org").arg(i);
            location.mApiControlPort = uint16_t(9000 + i % 100);
            location.mLogin = LoginCredentials(false, "user", "", password);
            location.mHostIdentity = QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB%1\n-----END CERTIFICATE-----\n")
                                         .arg(i);
            model->appendLocation(location);
            ids.push_back(location.mId);
        }
        model->writeSettings(*LocationModel::openStore());
    }

    // Deletes its directory when destroyed, so it is a member that lives as long as the fixture
    // and not a local of the constructor.
    QTemporaryDir folder;
    std::vector<Location::ID> ids;
};

// Built on the first call, which must come after main has created the QApplication and set the
// names. Each benchmark calls it before making a model, so a filtered run of a single one works
// too.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_ReadStore(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        LocationModel model;
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ReadStore)->Unit(benchmark::kMillisecond);

void BM_WriteStoreAfterOneEdit(benchmark::State& state)
{
    fixture();
    LocationModel model;
    int edit = 0;
    for (auto _ : state) {
        // Edits walk through rows 1 to 1000 and then start again: edit 999 goes to row 1000, edit
        // 1000 to row 1. The growing number in the text keeps an edit from repeating an earlier
        // text of the same run.
        model.setData(model.index(1 + edit % kLocations, LocationModel::AddressColumn),
                      QStringLiteral("edited%1").arg(edit));
        ++edit;
        model.writeSettings(*LocationModel::openStore());
    }
}
BENCHMARK(BM_WriteStoreAfterOneEdit)->Unit(benchmark::kMillisecond);

void BM_FindById(benchmark::State& state)
{
    const std::vector<Location::ID>& ids = fixture().ids;
    LocationModel model;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.findById(ids[i]));
        // A step of 7 shares no factor with the 1,000 ids, so every id is looked up once before
        // any repeats: after 994 comes 1.
        i = (i + 7) % ids.size();
    }
}
BENCHMARK(BM_FindById);

void BM_ProxySortByName(benchmark::State& state)
{
    fixture();
    LocationModel model;
    LocationProxyModel proxy;
    bool ascending = true;
    for (auto _ : state) {
        // The direction flips each time, so no call asks for the order that the previous one asked
        // for.
        proxy.sort(LocationModel::NameColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
}
BENCHMARK(BM_ProxySortByName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while the QApplication is constructed, so it must be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A QSettings made without explicit names takes its file name from these two, so they are set
    // before any benchmark runs.
    QCoreApplication::setOrganizationName(QStringLiteral("VelmorantBench"));
    QCoreApplication::setApplicationName(QStringLiteral("locations_bench"));
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
